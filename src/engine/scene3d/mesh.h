#pragma once
// Triangle meshes and what draws them.
//
// A triangle's front is the side that cross(v1 - v0, v2 - v0) points to; normals point out of
// the front. Texture coordinates run from (0, 0) at the bottom left of a picture to (1, 1) at
// its top right.
#include <boost/json/object.hpp>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/color.h"
#include "engine/base/math.h"
#include "engine/core/object.h"

namespace sp {

class Texture;  // platform/texture.h

// An axis-aligned box.
struct Bounds {
  Vec3 center{0, 0, 0};
  Vec3 size{0, 0, 0};
  Vec3 extents() const { return size * 0.5f; }
  Vec3 min() const { return center - extents(); }
  Vec3 max() const { return center + extents(); }
  friend bool operator==(const Bounds&, const Bounds&) = default;
};

// Set the parts in the order vertices, uv, triangles, normals, colours: each setter checks the
// new part against the vertices and throws std::invalid_argument (leaving the mesh as it was)
// when they do not fit.
class Mesh {
 public:
  Mesh() = default;
  explicit Mesh(std::string meshName) : name(std::move(meshName)) {}

  std::string name;

  const std::vector<Vec3>& vertices() const { return vertices_; }
  const std::vector<Vec2>& uv() const { return uv_; }
  const std::vector<int>& triangles() const { return triangles_; }
  const std::vector<Vec3>& normals() const { return normals_; }
  const std::vector<Color>& colors() const { return colors_; }

  // Fewer vertices than the triangles use is refused; the other parts must then be set again
  // when their counts no longer match (they are dropped).
  void SetVertices(std::vector<Vec3> vertices);
  void SetUV(std::vector<Vec2> uv);               // one per vertex, or none
  void SetTriangles(std::vector<int> triangles);  // three indexes each, all within the vertices
  void SetNormals(std::vector<Vec3> normals);     // one per vertex, or none
  void SetColors(std::vector<Color> colors);      // one per vertex, or none
  void Clear();

  // Each vertex normal: the area-weighted sum of the faces that use it, scaled to length 1;
  // a vertex that no face uses gets (0, 0, 0).
  void RecalculateNormals();
  // The box around the vertices, kept up to date by SetVertices.
  const Bounds& bounds() const { return bounds_; }

  size_t vertexCount() const { return vertices_.size(); }
  size_t triangleCount() const { return triangles_.size() / 3; }

 private:
  std::vector<Vec3> vertices_;
  std::vector<Vec2> uv_;
  std::vector<int> triangles_;
  std::vector<Vec3> normals_;
  std::vector<Color> colors_;
  Bounds bounds_;
};

using MeshPtr = std::shared_ptr<Mesh>;

// A flat rectangle in the local X-Z plane facing +Y, centred on the origin: the picture's right
// edge at +X and its top at +Z.
MeshPtr MakePlaneMesh(float width, float depth);
// A box centred on the origin; each face shows the whole picture, upright when the face is seen
// from outside with +Y (or, for the top and bottom faces, +Z) as up. With `cell` above 0 each
// face is a grid of cells about that size, so that light that varies over a face (a lamp's
// pool) can be followed from vertex to vertex.
MeshPtr MakeBoxMesh(const Vec3& size, float cell = 0);
// A flat disc in the local X-Z plane facing +Y, centred on the origin, with the picture laid over
// it as MakePlaneMesh lays it over the square around the disc: its edge is the mesh's own, not a
// picture's transparent corners.
MeshPtr MakeDiscMesh(float diameter, int segments);
// A card: a thin box lying in the X-Z plane with its picture on the +Y face, as MakePlaneMesh
// places it, the picture mirrored on the -Y face so that it reads through from behind, and the
// edges taking the picture's bottom-left colour.
MeshPtr MakeCardMesh(float width, float depth, float thickness);

struct Material {
  std::string name;
  Color color{1, 1, 1, 1};
  std::shared_ptr<Texture> mainTexture;
  // The highlight a light leaves on a glossy surface: its strength (0: none) and how tight it is.
  float specular = 0;
  float shininess = 32;
};

using MaterialPtr = std::shared_ptr<Material>;

class MeshFilter : public Component {
 public:
  SP_COMPONENT(MeshFilter)
  MeshPtr mesh;
  void DumpState(boost::json::object& out) const override;
};

class MeshRenderer : public Component {
 public:
  SP_COMPONENT(MeshRenderer)
  // The renderer's material; several renderers may share one.
  MaterialPtr material;
  void DumpState(boost::json::object& out) const override;
};

}  // namespace sp
