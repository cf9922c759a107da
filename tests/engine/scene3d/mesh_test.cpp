#include "engine/scene3d/mesh.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/picture/texture.h"
#include "support/engine_fixture.h"

namespace sp {
namespace {

// The card of the wall-flick game, set part by part in the order the game uses.
Mesh CardPlane(float width, float height) {
  float a = width / 2, b = height / 2;
  Mesh m("card");
  m.SetVertices({{a, 0, b}, {a, 0, -b}, {-a, 0, b}, {-a, 0, -b}});
  m.SetUV({{1, 1}, {1, 0}, {0, 1}, {0, 0}});
  m.SetTriangles({0, 1, 2, 2, 1, 3});
  m.SetNormals({{0, 1, 0}, {0, 1, 0}, {0, 1, 0}, {0, 1, 0}});
  m.SetColors(std::vector<Color>(4));
  return m;
}

Vec3 FaceNormal(const Mesh& m, size_t triangle) {
  const auto& v = m.vertices();
  const auto& t = m.triangles();
  return glm::normalize(glm::cross(v[t[triangle * 3 + 1]] - v[t[triangle * 3]],
                                   v[t[triangle * 3 + 2]] - v[t[triangle * 3]]));
}

void ExpectNear(const Vec3& a, const Vec3& b, float tolerance = 1e-6f) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

TEST(Mesh, PartsMustFitTheVertices) {
  Mesh m = CardPlane(0.1f, 0.05f);
  const Mesh before = m;
  EXPECT_THROW(m.SetTriangles({0, 1, 4}), std::invalid_argument);
  EXPECT_THROW(m.SetTriangles({0, 1, -1}), std::invalid_argument);
  EXPECT_THROW(m.SetTriangles({0, 1}), std::invalid_argument);
  EXPECT_THROW(m.SetUV({{0, 0}}), std::invalid_argument);
  EXPECT_THROW(m.SetNormals({{0, 1, 0}}), std::invalid_argument);
  EXPECT_THROW(m.SetColors(std::vector<Color>(5)), std::invalid_argument);
  EXPECT_THROW(m.SetVertices({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}), std::invalid_argument)
      << "the triangles use vertex 3";
  EXPECT_EQ(m.vertices(), before.vertices());
  EXPECT_EQ(m.triangles(), before.triangles());
  EXPECT_EQ(m.uv(), before.uv());

  // More vertices: the per-vertex parts no longer fit and go.
  m.SetVertices({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}, {2, 0, 2}});
  EXPECT_TRUE(m.uv().empty());
  EXPECT_TRUE(m.normals().empty());
  EXPECT_TRUE(m.colors().empty());
  EXPECT_EQ(m.triangleCount(), 2u);
  m.Clear();
  EXPECT_EQ(m.vertexCount(), 0u);
  EXPECT_EQ(m.bounds(), Bounds{});
}

TEST(Mesh, BoundsFollowTheVertices) {
  Mesh m = CardPlane(0.1f, 0.2f);
  EXPECT_EQ(m.bounds().center, Vec3(0));
  ExpectNear(m.bounds().size, {0.1f, 0, 0.2f});
  m.SetVertices({{1, 2, 3}, {-1, 0, 5}, {0, 4, 3}, {0, 0, 0}});
  EXPECT_EQ(m.bounds().min(), Vec3(-1, 0, 0));
  EXPECT_EQ(m.bounds().max(), Vec3(1, 4, 5));
  EXPECT_EQ(m.bounds().extents(), Vec3(1, 2, 2.5f));
}

TEST(Mesh, RecalculatedNormalsAreAreaWeightedAndPointOutOfTheFront) {
  Mesh m = CardPlane(0.1f, 0.05f);
  m.SetNormals({});
  m.RecalculateNormals();
  for (const Vec3& n : m.normals()) ExpectNear(n, {0, 1, 0});
  ExpectNear(FaceNormal(m, 0), {0, 1, 0});

  // Two faces meeting at vertex 0: a large one facing +Y and a small one facing +X.
  Mesh corner;
  corner.SetVertices({{0, 0, 0}, {0, 0, 2}, {2, 0, 0}, {0, 1, 0}, {0, 0, 1}, {5, 5, 5}});
  corner.SetTriangles({0, 1, 2, 0, 3, 4});
  corner.RecalculateNormals();
  const auto& n = corner.normals();
  ExpectNear(n[1], {0, 1, 0});
  ExpectNear(n[3], {1, 0, 0});
  ExpectNear(n[0], glm::normalize(Vec3(1, 4, 0)));  // areas 2 and 0.5
  EXPECT_EQ(n[5], Vec3(0)) << "used by no face";
}

// Every face of a made shape points outwards, matches its normals, and shows the whole picture.
void ExpectClosedShape(const Mesh& m, const Vec3& size) {
  ASSERT_EQ(m.vertexCount(), 24u);
  ASSERT_EQ(m.triangleCount(), 12u);
  ExpectNear(m.bounds().size, size);
  EXPECT_EQ(m.bounds().center, Vec3(0));
  for (size_t t = 0; t < m.triangleCount(); ++t) {
    Vec3 face = FaceNormal(m, t);
    Vec3 centre = (m.vertices()[m.triangles()[t * 3]] + m.vertices()[m.triangles()[t * 3 + 1]] +
                   m.vertices()[m.triangles()[t * 3 + 2]]) /
                  3.0f;
    EXPECT_GT(glm::dot(face, centre), 0) << "triangle " << t << " faces inwards";
    for (int k = 0; k < 3; ++k) ExpectNear(m.normals()[m.triangles()[t * 3 + k]], face, 1e-5f);
  }
  EXPECT_EQ(m.colors().size(), 24u);
}

TEST(MeshShapes, PlaneMatchesTheCardLayout) {
  MeshPtr plane = MakePlaneMesh(0.1f, 0.05f);
  Mesh card = CardPlane(0.1f, 0.05f);
  EXPECT_EQ(plane->vertices(), card.vertices());
  EXPECT_EQ(plane->uv(), card.uv());
  EXPECT_EQ(plane->triangles(), card.triangles());
  EXPECT_EQ(plane->normals(), card.normals());
  EXPECT_THROW(MakePlaneMesh(-1, 1), std::invalid_argument);
  EXPECT_THROW(MakePlaneMesh(1, std::nanf("")), std::invalid_argument);
}

TEST(MeshShapes, BoxFacesPointOutwardsWithUprightPictures) {
  MeshPtr box = MakeBoxMesh({1, 2, 3});
  ExpectClosedShape(*box, {1, 2, 3});
  // Seen from outside, v grows up the face (+Y, or +Z on the top and bottom) and u grows to the
  // right, cross(normal, up) with the camera looking along +Z.
  for (size_t i = 0; i < box->vertexCount(); ++i) {
    Vec3 n = box->normals()[i], p = box->vertices()[i];
    Vec3 up = n.y != 0 ? Vec3(0, 0, 1) : Vec3(0, 1, 0);
    Vec3 right = glm::cross(n, up);
    Vec2 expected(glm::dot(p, right) > 0 ? 1 : 0, glm::dot(p, up) > 0 ? 1 : 0);
    EXPECT_EQ(box->uv()[i], expected) << "vertex " << i;
  }
}

// A box of cells is the same box with the same pictures: each face's cells split it evenly, face
// outwards, and carry the picture as one quad would (u to the right, v up, as above).
TEST(MeshShapes, ABoxOfCellsIsTheSameBoxSplitEvenly) {
  const Vec3 size(4, 0.2f, 6.1f);
  struct Case {
    float cell;
    size_t quads;  // all six faces
  };
  // Cells of 0.4: 10 x 16 on the top and bottom, 10 x 1 at the front and back, 16 x 1 at the
  // sides; none (0) or one wider than the box: a quad per face.
  for (const Case& c : {Case{0.4f, 2 * (160 + 10 + 16)}, Case{0, 6}, Case{10, 6}}) {
    SCOPED_TRACE(c.cell);
    MeshPtr box = MakeBoxMesh(size, c.cell);
    EXPECT_EQ(box->triangleCount(), 2 * c.quads);
    ExpectNear(box->bounds().size, size, 1e-5f);
    for (size_t t = 0; t < box->triangleCount(); ++t) {
      const Vec3 face = FaceNormal(*box, t);
      for (int k = 0; k < 3; ++k) {
        const int i = box->triangles()[t * 3 + k];
        ExpectNear(box->normals()[i], face, 1e-5f);
        const Vec3 p = box->vertices()[i], n = box->normals()[i];
        EXPECT_NEAR(glm::dot(p, n), glm::dot(size * 0.5f, glm::abs(n)), 1e-5f) << "off its face";
        const Vec3 up = n.y != 0 ? Vec3(0, 0, 1) : Vec3(0, 1, 0), right = glm::cross(n, up);
        const Vec3 half = size * 0.5f;
        const Vec2 expected(glm::dot(p, right) / glm::dot(half, glm::abs(right)) / 2 + 0.5f,
                            glm::dot(p, up) / glm::dot(half, glm::abs(up)) / 2 + 0.5f);
        EXPECT_NEAR(box->uv()[i].x, expected.x, 1e-5f) << "vertex " << i;
        EXPECT_NEAR(box->uv()[i].y, expected.y, 1e-5f) << "vertex " << i;
      }
    }
  }
}

// A disc lies where the plane of its diameter lies and shows the same picture there; its rim
// is its own polygon, every triangle facing up.
TEST(MeshShapes, ADiscShowsThePlanesPictureInsideItsRim) {
  MeshPtr disc = MakeDiscMesh(2.3f, 64);
  EXPECT_EQ(disc->triangleCount(), 64u);
  ExpectNear(disc->bounds().size, {2.3f, 0, 2.3f}, 1e-5f);
  for (size_t t = 0; t < disc->triangleCount(); ++t) ExpectNear(FaceNormal(*disc, t), {0, 1, 0});
  for (size_t i = 0; i < disc->vertexCount(); ++i) {
    const Vec3 p = disc->vertices()[i];
    EXPECT_LE(glm::length(p), 1.15f + 1e-5f);
    // As MakePlaneMesh: +X is the picture's right edge and +Z its top.
    EXPECT_NEAR(disc->uv()[i].x, 0.5f + p.x / 2.3f, 1e-5f);
    EXPECT_NEAR(disc->uv()[i].y, 0.5f + p.z / 2.3f, 1e-5f);
  }
  EXPECT_THROW(MakeDiscMesh(-1, 8), std::invalid_argument);
}

TEST(MeshShapes, CardShowsThePictureOnItsFrontAndThroughTheBack) {
  MeshPtr card = MakeCardMesh(0.1f, 0.14f, 0.002f);
  ExpectClosedShape(*card, {0.1f, 0.002f, 0.14f});
  for (size_t i = 0; i < card->vertexCount(); ++i) {
    Vec3 p = card->vertices()[i], n = card->normals()[i];
    Vec2 uv = card->uv()[i];
    if (n.y != 0) {
      // Both big faces map the picture the same way onto X-Z: right edge +X, top +Z.
      EXPECT_EQ(uv, Vec2(p.x > 0 ? 1 : 0, p.z > 0 ? 1 : 0)) << "vertex " << i;
    } else {
      EXPECT_EQ(uv, Vec2(0)) << "edges take one texel";
    }
  }
}

class MeshComponents : public testing::EngineTest {};

TEST_F(MeshComponents, FilterAndRendererShareWhatTheyAreGiven) {
  engine->scenes().Register("M", [](Scene& s) {
    GameObject& front = s.CreateObject("Card");
    GameObject& back = front.AddChild("Back");
    MeshPtr mesh = MakeCardMesh(0.1f, 0.1f, 0.001f);
    front.AddComponent<MeshFilter>().mesh = mesh;
    back.AddComponent<MeshFilter>().mesh = mesh;
    auto material = std::make_shared<Material>();
    material->name = "Front";
    front.AddComponent<MeshRenderer>().material = material;
    back.AddComponent<MeshRenderer>();
  });
  engine->scenes().LoadScene("M");
  GameObject& card = *engine->scenes().FindPath("Card");
  GameObject& back = *card.FindChild("Back");
  EXPECT_EQ(card.GetComponent<MeshFilter>()->mesh, back.GetComponent<MeshFilter>()->mesh);

  auto& renderer = *card.GetComponent<MeshRenderer>();
  renderer.material->color = {1, 0, 0, 0.5f};
  renderer.material->mainTexture = std::make_shared<Texture>("sticker_01", 40, 20);
  boost::json::object r;
  renderer.DumpState(r);
  EXPECT_EQ(r["material"].as_string(), "Front");
  EXPECT_EQ(r["mainTexture"].as_string(), "sticker_01");
  EXPECT_EQ(r["textureSize"], (boost::json::array{40, 20}));
  EXPECT_EQ(r["color"].as_array()[3].to_number<double>(), 0.5);

  boost::json::object f, none;
  card.GetComponent<MeshFilter>()->DumpState(f);
  EXPECT_EQ(f["mesh"].as_string(), "Card");
  EXPECT_EQ(f["vertices"].to_number<int>(), 24);
  EXPECT_EQ(f["triangles"].to_number<int>(), 12);
  back.GetComponent<MeshRenderer>()->DumpState(none);
  EXPECT_TRUE(none["material"].is_null());
}

}  // namespace
}  // namespace sp
