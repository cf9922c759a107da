#pragma once
// The walk over the loaded scenes that every renderer draws from, so that the software and GPU
// pictures are of the same things in the same order: each active scene camera's triangles (3D
// objects and particles it sees; cameras with a target texture first), then every interface
// canvas, in canvas sorting order and, within a canvas, in hierarchy order.
//
// Interface: a canvas keeps its reference size and is scaled uniformly to fit the target,
// centred. Images and raw images draw their picture (or a flat colour) tinted by their colour,
// times the alpha of the canvas groups above them; an image's fill amount below 1 shows its left
// part; a button that refuses input is tinted grey and half transparent. Labels are centred
// vertically in their rectangle. 3D: each vertex lit by the scene's lights (lighting.h) or,
// in a scene without any, by a light from above the camera's left shoulder; the back of a
// triangle (away from its normals) not drawn; contact shadows blended over the opaque triangles
// of objects without one, then the opaque ones of objects with one; materials with alpha below
// 1 blended after them, back to front.
#include <functional>
#include <memory>
#include <vector>

#include "engine/render/raster.h"
#include "engine/render/text.h"

namespace sp {

class Engine;
class SceneCamera;

class SceneWalk {
 public:
  // `mips` keeps smaller copies of pictures drawn small, for a renderer that samples on the CPU;
  // null for one that filters on its own (a GPU).
  SceneWalk(TextRenderer& text, MipCache* mips);
  ~SceneWalk();
  SceneWalk(const SceneWalk&) = delete;
  SceneWalk& operator=(const SceneWalk&) = delete;

  // Takes the 3D content and cameras of the loaded scenes for this frame.
  void Begin3D(Engine& engine);
  // The cameras that draw into a texture, then those that draw on the screen, each by depth.
  const std::vector<SceneCamera*>& textureCameras() const;
  const std::vector<SceneCamera*>& screenCameras() const;

  using TriangleSink = std::function<void(const ClipVertex&, const ClipVertex&, const ClipVertex&,
                                          const TriangleState&)>;
  // What `camera` sees on a target of this size: the opaque triangles, with the contact shadows
  // among them as above, the blended triangles back to front, then the particles.
  void Gather(const SceneCamera& camera, int width, int height, const TriangleSink& add) const;

  // The interface drawn on a target of this size, in order.
  void Interface(Engine& engine, int width, int height, DrawList& list) const;

  // The sky of a camera that clears to a skybox: its background colour times this factor,
  // 1.25 at the top row to 0.75 at the bottom.
  static Color SkyRow(const Color& background, float rowFromTop01);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace sp
