/*
 * Keeps indexed triangle meshes consistent and builds ready shapes from rectangles or a fan. A
 * shape collects its corners in a FaceBuilder, whose Build hands them to a Mesh through the
 * setters. Vertices go first, since the other setters check their lists against the vertex count;
 * a setter that rejects its input leaves the mesh as it was. Triangles a, b, c are wound so that
 * (b - a) x (c - a) points out of the front.
 */
#include "engine/scene3d/mesh.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "engine/base/json_codec.h"
#include "engine/picture/texture.h"

namespace sp {
namespace {

// An empty list passes whatever the vertex count: the mesh then goes without that data.
template <class T>
void CheckPerVertex(const std::vector<T>& part, size_t vertices, const char* what) {
  if (!part.empty() && part.size() != vertices)
    throw std::invalid_argument(std::string("Mesh: ") + what + " has " +
                                std::to_string(part.size()) + " entries for " +
                                std::to_string(vertices) + " vertices");
}

boost::json::array ToJson(const Vec3& v) {
  return boost::json::array{JsonFloat(v.x), JsonFloat(v.y), JsonFloat(v.z)};
}

// One face of a box: four corners, in the order right-top, right-bottom, left-top, left-bottom
// as seen from the side `normal` points to, and two triangles.
struct FaceBuilder {
  // These lists run in parallel: entry i of each describes vertex i, so code that appends to one
  // must append to the others before Build.
  std::vector<Vec3> vertices, normals;
  std::vector<Vec2> uv;
  std::vector<int> triangles;

  // `cell` above 0: a grid of cells about that size instead of one quad.
  void Add(const Vec3& center, const Vec3& normal, const Vec3& up, float width, float height,
           const Vec2 (&uvs)[4], float cell = 0) {
    // `normal` and `up` must be unit vectors at right angles, or the face gets the wrong size.
    // Normal (0, 1, 0) with up (0, 0, 1) gives right = (1, 0, 0): `width` runs along X, `height`
    // along Z.
    Vec3 right = glm::cross(normal, up);
    Vec3 r = right * (width / 2), u = up * (height / 2);
    const auto cells = [&](float side) {
      // Rounded up so that cells are no larger than asked, until the cap of 256: a side of 1 with
      // cell 0.3 gives 4 cells of 0.25. A side of 0 still gets one.
      return cell > 0 ? std::clamp(static_cast<int>(std::ceil(side / cell)), 1, 256) : 1;
    };
    const int across = cells(width), down = cells(height);
    if (across == 1 && down == 1) {
      int base = static_cast<int>(vertices.size());
      const Vec3 corners[4] = {center + r + u, center + r - u, center - r + u, center - r - u};
      for (int i = 0; i < 4; ++i) {
        vertices.push_back(corners[i]);
        normals.push_back(normal);
        uv.push_back(uvs[i]);
      }
      for (int i : {0, 1, 2, 2, 1, 3}) triangles.push_back(base + i);
      return;
    }
    // Corners as in the single quad: (s, t) from the left-bottom corner (0, 0) to the right-top
    // one (1, 1); the picture's coordinates are interpolated the same way.
    const int base = static_cast<int>(vertices.size());
    // Both ends are included, rows from the bottom up: 4 x 2 cells need 5 x 3 = 15 vertices.
    for (int j = 0; j <= down; ++j)
      for (int i = 0; i <= across; ++i) {
        const float s = static_cast<float>(i) / across, t = static_cast<float>(j) / down;
        vertices.push_back(center + r * (2 * s - 1) + u * (2 * t - 1));
        normals.push_back(normal);
        const Vec2 bottom = uvs[3] + (uvs[1] - uvs[3]) * s, top = uvs[2] + (uvs[0] - uvs[2]) * s;
        uv.push_back(bottom + (top - bottom) * t);
      }
    const int row = across + 1;
    for (int j = 0; j < down; ++j)
      for (int i = 0; i < across; ++i) {
        // With 4 cells across and base 0, the second cell of the bottom row has lb 1, rb 2, lt 6,
        // rt 7. The winding is that of the single quad.
        const int lb = base + j * row + i, rb = lb + 1, lt = lb + row, rt = lt + 1;
        for (int k : {rt, rb, lt, lt, rb, lb}) triangles.push_back(k);
      }
  }

  MeshPtr Build(std::string name) {
    auto mesh = std::make_shared<Mesh>(std::move(name));
    // Counted before the move below gives the list away; the colours need it.
    size_t n = vertices.size();
    mesh->SetVertices(std::move(vertices));
    mesh->SetUV(std::move(uv));
    mesh->SetTriangles(std::move(triangles));
    mesh->SetNormals(std::move(normals));
    mesh->SetColors(std::vector<Color>(n, Color{1, 1, 1, 1}));
    return mesh;
  }
};

constexpr Vec2 kWholePicture[4] = {{1, 1}, {1, 0}, {0, 1}, {0, 0}};
constexpr Vec2 kMirroredPicture[4] = {{0, 1}, {0, 0}, {1, 1}, {1, 0}};
// Every corner reads the same point, so the face takes one flat colour from the picture.
constexpr Vec2 kCorner[4] = {{0, 0}, {0, 0}, {0, 0}, {0, 0}};

void CheckSize(float v, const char* what) {
  if (!std::isfinite(v) || v < 0)
    throw std::invalid_argument(std::string(what) + " must be a finite size of 0 or more");
}

}  // namespace

// ---- Mesh ----

void Mesh::SetVertices(std::vector<Vec3> vertices) {
  // Triangles outlive a change of vertices, so a shorter list must still cover them. Before
  // shrinking a mesh below that, call Clear or set triangles that fit.
  for (int index : triangles_)
    if (static_cast<size_t>(index) >= vertices.size())
      throw std::invalid_argument("Mesh: the triangles use vertex " + std::to_string(index) +
                                  " but only " + std::to_string(vertices.size()) + " are given");
  vertices_ = std::move(vertices);
  // Lists of another length are dropped, but those of the same length stay: when vertices merely
  // move, the old normals remain until they are set or recalculated.
  if (uv_.size() != vertices_.size()) uv_.clear();
  if (normals_.size() != vertices_.size()) normals_.clear();
  if (colors_.size() != vertices_.size()) colors_.clear();
  bounds_ = {};
  if (vertices_.empty()) return;
  Vec3 lo = vertices_.front(), hi = vertices_.front();
  for (const Vec3& v : vertices_) {
    lo = glm::min(lo, v);
    hi = glm::max(hi, v);
  }
  bounds_.center = (lo + hi) * 0.5f;
  bounds_.size = hi - lo;
}

void Mesh::SetUV(std::vector<Vec2> uv) {
  CheckPerVertex(uv, vertices_.size(), "uv");
  uv_ = std::move(uv);
}

void Mesh::SetTriangles(std::vector<int> triangles) {
  if (triangles.size() % 3 != 0)
    throw std::invalid_argument("Mesh: " + std::to_string(triangles.size()) +
                                " triangle indexes is not a multiple of 3");
  for (int index : triangles)
    if (index < 0 || static_cast<size_t>(index) >= vertices_.size())
      throw std::invalid_argument("Mesh: triangle index " + std::to_string(index) +
                                  " is outside the " + std::to_string(vertices_.size()) +
                                  " vertices");
  triangles_ = std::move(triangles);
}

void Mesh::SetNormals(std::vector<Vec3> normals) {
  CheckPerVertex(normals, vertices_.size(), "normals");
  normals_ = std::move(normals);
}

void Mesh::SetColors(std::vector<Color> colors) {
  CheckPerVertex(colors, vertices_.size(), "colors");
  colors_ = std::move(colors);
}

void Mesh::Clear() {
  vertices_.clear();
  uv_.clear();
  triangles_.clear();
  normals_.clear();
  colors_.clear();
  bounds_ = {};
}

// Vertices shared by several triangles come out smoothed; faces with corners of their own keep
// hard edges. Faces of area 3 towards +Y and 1 towards +X add (0, 6, 0) and (2, 0, 0), giving
// about (0.32, 0.95, 0).
void Mesh::RecalculateNormals() {
  std::vector<Vec3> sums(vertices_.size(), Vec3(0));
  for (size_t t = 0; t + 2 < triangles_.size(); t += 3) {
    int a = triangles_[t], b = triangles_[t + 1], c = triangles_[t + 2];
    // Twice the area along the face normal: larger faces weigh more.
    Vec3 face = glm::cross(vertices_[b] - vertices_[a], vertices_[c] - vertices_[a]);
    sums[a] += face;
    sums[b] += face;
    sums[c] += face;
  }
  for (Vec3& n : sums) {
    float len = glm::length(n);
    // A vertex that no triangle uses, or whose faces cancel out, gets a zero normal instead of a
    // division by zero.
    n = len > 0 && std::isfinite(len) ? n / len : Vec3(0);
  }
  normals_ = std::move(sums);
}

// ---- shapes ----

MeshPtr MakePlaneMesh(float width, float depth) {
  CheckSize(width, "MakePlaneMesh: width");
  CheckSize(depth, "MakePlaneMesh: depth");
  FaceBuilder f;
  f.Add(Vec3(0), Vec3(0, 1, 0), Vec3(0, 0, 1), width, depth, kWholePicture);
  return f.Build("Plane");
}

MeshPtr MakeBoxMesh(const Vec3& size, float cell) {
  CheckSize(size.x, "MakeBoxMesh: size.x");
  CheckSize(size.y, "MakeBoxMesh: size.y");
  CheckSize(size.z, "MakeBoxMesh: size.z");
  if (!std::isfinite(cell)) cell = 0;
  Vec3 h = size * 0.5f;
  FaceBuilder f;
  // Width is the side along cross(normal, up), hence size.z for the X faces. Each face has its own
  // corners, 24 in all without a grid, which keeps the edges hard. Faces that meet cut their
  // common edge alike, as the cell count depends only on its length and `cell`.
  f.Add({h.x, 0, 0}, {1, 0, 0}, {0, 1, 0}, size.z, size.y, kWholePicture, cell);
  f.Add({-h.x, 0, 0}, {-1, 0, 0}, {0, 1, 0}, size.z, size.y, kWholePicture, cell);
  f.Add({0, h.y, 0}, {0, 1, 0}, {0, 0, 1}, size.x, size.z, kWholePicture, cell);
  f.Add({0, -h.y, 0}, {0, -1, 0}, {0, 0, 1}, size.x, size.z, kWholePicture, cell);
  f.Add({0, 0, h.z}, {0, 0, 1}, {0, 1, 0}, size.x, size.y, kWholePicture, cell);
  f.Add({0, 0, -h.z}, {0, 0, -1}, {0, 1, 0}, size.x, size.y, kWholePicture, cell);
  return f.Build("Box");
}

MeshPtr MakeDiscMesh(float diameter, int segments) {
  CheckSize(diameter, "MakeDiscMesh: diameter");
  segments = std::clamp(segments, 3, 1024);
  FaceBuilder f;
  f.vertices.push_back(Vec3(0));
  f.uv.push_back({0.5f, 0.5f});
  for (int i = 0; i < segments; ++i) {
    const float a = 6.28318531f * static_cast<float>(i) / static_cast<float>(segments);
    // On a circle of radius 0.5, so the same pair gives the picture's coordinates (0 to 1) and,
    // times the diameter, the position.
    const float x = std::cos(a) * 0.5f, z = std::sin(a) * 0.5f;
    f.vertices.push_back(Vec3(x, 0, z) * diameter);
    f.uv.push_back({0.5f + x, 0.5f + z});
  }
  f.normals.assign(f.vertices.size(), Vec3(0, 1, 0));
  // Centre, next, this one: the front faces +Y.
  for (int i = 0; i < segments; ++i) {
    f.triangles.push_back(0);
    // The remainder closes the ring: with 8 segments the last one (i = 7) joins vertex 8 to vertex
    // 1.
    f.triangles.push_back(1 + (i + 1) % segments);
    f.triangles.push_back(1 + i);
  }
  return f.Build("Disc");
}

MeshPtr MakeCardMesh(float width, float depth, float thickness) {
  CheckSize(width, "MakeCardMesh: width");
  CheckSize(depth, "MakeCardMesh: depth");
  CheckSize(thickness, "MakeCardMesh: thickness");
  float hx = width / 2, hy = thickness / 2, hz = depth / 2;
  FaceBuilder f;
  f.Add({0, hy, 0}, {0, 1, 0}, {0, 0, 1}, width, depth, kWholePicture);
  // Seen from below with +Z up, +X is on the left: the picture shows through mirrored.
  f.Add({0, -hy, 0}, {0, -1, 0}, {0, 0, 1}, width, depth, kMirroredPicture);
  f.Add({hx, 0, 0}, {1, 0, 0}, {0, 1, 0}, depth, thickness, kCorner);
  f.Add({-hx, 0, 0}, {-1, 0, 0}, {0, 1, 0}, depth, thickness, kCorner);
  f.Add({0, 0, hz}, {0, 0, 1}, {0, 1, 0}, width, thickness, kCorner);
  f.Add({0, 0, -hz}, {0, 0, -1}, {0, 1, 0}, width, thickness, kCorner);
  return f.Build("Card");
}

// ---- components ----

void MeshFilter::DumpState(boost::json::object& out) const {
  // Without a mesh only this null is written, so a reader must not count on the other keys.
  if (!mesh) {
    out["mesh"] = nullptr;
    return;
  }
  out["mesh"] = mesh->name;
  out["vertices"] = mesh->vertexCount();
  out["triangles"] = mesh->triangleCount();
  const Bounds& b = mesh->bounds();
  out["bounds"] = boost::json::object{{"center", ToJson(b.center)}, {"size", ToJson(b.size)}};
}

void MeshRenderer::DumpState(boost::json::object& out) const {
  if (!material) {
    out["material"] = nullptr;
    return;
  }
  out["material"] = material->name;
  const Color& c = material->color;
  out["color"] = boost::json::array{JsonFloat(c.r), JsonFloat(c.g), JsonFloat(c.b), JsonFloat(c.a)};
  if (const auto& tex = material->mainTexture) {
    out["mainTexture"] = tex->name;
    out["textureSize"] = boost::json::array{tex->width(), tex->height()};
  } else {
    out["mainTexture"] = nullptr;
  }
}

}  // namespace sp
