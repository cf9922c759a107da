#pragma once
// Scene cameras and the textures they can draw into. A camera looks along its object's +Z axis
// with +Y up, so (0, 0, -1) points from the scene towards it; a renderer draws what it sees
// from exactly this state, into its target texture when it has one, else onto the screen.
#include <boost/json/object.hpp>
#include <memory>
#include <string>

#include "engine/base/color.h"
#include "engine/base/math.h"
#include "engine/core/object.h"
#include "engine/picture/texture.h"

namespace sp {

enum class RenderTextureFormat {
  ARGB32,    // 8 bits per channel with alpha: 32 bits a pixel
  ARGBHalf,  // 16-bit floats per channel: 64 bits a pixel
  Default = ARGB32,
};

// A picture a camera draws into. It is a texture, so raw images and materials show it. Its
// pixels start fully transparent and exist "on the device" between Create and Release.
class RenderTexture : public Texture {
 public:
  // `depth` is the depth buffer's bits: 0 (none), 16 or 24. Throws std::invalid_argument for a
  // side outside the texture limits or another depth.
  RenderTexture(std::string name, int width, int height, int depth = 0,
                RenderTextureFormat format = RenderTextureFormat::Default);

  int depth() const { return depth_; }
  RenderTextureFormat format() const { return format_; }
  int bitsPerPixel() const { return format_ == RenderTextureFormat::ARGBHalf ? 64 : 32; }

  // Makes the texture ready to draw into, cleared to transparent; true when it is created
  // (also when it already was).
  bool Create();
  // Gives up the device copy; drawing into it creates it again.
  void Release();
  bool IsCreated() const { return created_; }

 private:
  int depth_;
  RenderTextureFormat format_;
  bool created_ = false;
};

using RenderTexturePtr = std::shared_ptr<RenderTexture>;

class SceneCamera : public Component {
 public:
  SP_COMPONENT(SceneCamera)
  enum class ClearFlags { Skybox, SolidColor, Depth, Nothing };

  float fieldOfView = 60;  // vertical, degrees
  float nearClipPlane = 0.3f;
  float farClipPlane = 1000;
  bool orthographic = false;
  float orthographicSize = 5;  // half the view's height in world units, when orthographic
  ClearFlags clearFlags = ClearFlags::SolidColor;
  Color backgroundColor{0.19f, 0.30f, 0.47f, 0};
  float depth = 0;  // cameras draw in increasing depth
  RenderTexturePtr targetTexture;

  // Width over height of what it draws into: the target texture, else the screen.
  float aspect() const;
  // Scenes are framed for a portrait screen of this aspect, as the interface is, and keep its
  // framing on another screen as the interface keeps its layout: a wider screen (a tablet,
  // landscape) keeps the height of the view and shows more at the sides; a narrower one keeps
  // the width and shows more above and below, so that nothing framed leaves the screen.
  static constexpr float kReferenceAspect = 9.0f / 16.0f;
  // How much taller than its field of view (or orthographic size) says the camera's view is at
  // `aspect`: 1 from the reference aspect up, and for a target texture.
  float HeightScale(float aspect) const;
  // Where a world point appears: x and y from 0 (left, bottom) to 1 (right, top), z its
  // distance in front of the camera along the view axis (negative behind it).
  Vec3 WorldToViewportPoint(const Vec3& world) const;

  void DumpState(boost::json::object& out) const override;
};

const char* ClearFlagsName(SceneCamera::ClearFlags flags);

}  // namespace sp
