#include "dice_football/randomized_dice_roller.h"

#include <memory>
#include <vector>

#include "dice_football/dice_style.h"
#include "dice_football/dice_symbols.h"
#include "engine/scene3d/mesh.h"
#include "engine/scene3d/scene_camera.h"

namespace sp {
namespace {

// 3.1 units below the view's centre: about 520 pixels under the middle of the screen.
constexpr Vec3 kDiePosition{0, -3.1f, 0};
constexpr float kDieSize = 1.8f;

// A cube with one colour per face, matching the die's table: +X green, -Z red, +Y yellow,
// +Z blue, -X orange, -Y purple; each face carries its colour's symbol.
MeshPtr MakeDiceMesh(float size, const RandomizedDiceRoller& roller) {
  struct Face {
    Vec3 normal;
    Vec3 up;
    GSDiceColor color;
  };
  const Face faces[] = {
      {{1, 0, 0}, {0, 1, 0}, GSDiceColor_Green},   {{0, 0, -1}, {0, 1, 0}, GSDiceColor_Red},
      {{0, 1, 0}, {0, 0, 1}, GSDiceColor_Yellow},  {{0, 0, 1}, {0, 1, 0}, GSDiceColor_Blue},
      {{-1, 0, 0}, {0, 1, 0}, GSDiceColor_Orange}, {{0, -1, 0}, {0, 0, -1}, GSDiceColor_Purple},
  };
  std::vector<Vec3> vertices, normals;
  std::vector<Vec2> uv;
  std::vector<Color> colors;
  std::vector<int> triangles;
  const float h = size / 2;
  for (const Face& f : faces) {
    const Vec3 right = glm::cross(f.up, f.normal);  // cross(right, up) is the normal
    const int base = static_cast<int>(vertices.size());
    const Vec3 corners[] = {-right - f.up, right - f.up, right + f.up, -right + f.up};
    const Vec2 uvs[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i) {
      vertices.push_back((f.normal + corners[i]) * h);
      normals.push_back(f.normal);
      uv.push_back(uvs[i]);
      colors.push_back(roller.getColorForDiceFace(f.color));
    }
    for (int i : {0, 1, 2, 0, 2, 3}) triangles.push_back(base + i);
    // The colour's symbol in white, just over the face's middle half.
    const Vec3 lifted = f.normal * (h * 1.002f);
    for (Vec2 p : dice::SymbolTriangles(f.color)) {
      triangles.push_back(static_cast<int>(vertices.size()));
      vertices.push_back(lifted + (right * p.x + f.up * p.y) * (h * 0.5f));
      normals.push_back(f.normal);
      uv.push_back({0.5f + p.x * 0.25f, 0.5f + p.y * 0.25f});
      colors.push_back(Color{1, 1, 1, 1});
    }
  }
  auto mesh = std::make_shared<Mesh>("Dice");
  mesh->SetVertices(std::move(vertices));
  mesh->SetUV(std::move(uv));
  mesh->SetTriangles(std::move(triangles));
  mesh->SetNormals(std::move(normals));
  mesh->SetColors(std::move(colors));
  return mesh;
}

}  // namespace

RandomizedDiceRoller& RandomizedDiceRoller::BuildRig(Scene& scene) {
  GameObject& cameraObject = scene.CreateObject("Main Camera");
  cameraObject.transform.localPosition = dice::kMainCameraPosition;
  auto& mainCamera = cameraObject.AddComponent<SceneCamera>();
  mainCamera.fieldOfView = 60;
  mainCamera.backgroundColor = dice::kPitch;

  GameObject& die = scene.CreateObject("Dice");
  die.transform.localPosition = kDiePosition;
  auto& roller = scene.CreateObject("RandomizedDiceRoller").AddComponent<RandomizedDiceRoller>();
  roller.target = &die;
  die.AddComponent<MeshFilter>().mesh = MakeDiceMesh(kDieSize, roller);
  auto material = std::make_shared<Material>();
  material->name = "DiceMaterial";
  die.AddComponent<MeshRenderer>().material = material;
  roller.ResetOrientation();
  return roller;
}

}  // namespace sp
