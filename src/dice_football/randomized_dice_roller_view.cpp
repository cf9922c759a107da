#include "dice_football/randomized_dice_roller.h"

#include <memory>
#include <vector>

#include "dice_football/dice_style.h"
#include "dice_football/dice_symbols.h"
#include "engine/scene3d/lighting.h"
#include "engine/scene3d/mesh.h"
#include "engine/scene3d/scene_camera.h"

namespace sp {
namespace {

// 3.1 units below the view's centre: about 520 pixels under the middle of the screen.
constexpr Vec3 kDiePosition{0, -3.1f, 0};
constexpr float kDieSize = 1.8f;
// How far in from each edge the rounding starts, and the steps it is made of.
constexpr float kBevel = 0.2f;
constexpr int kBevelSteps = 3;

// Grid lines across a face from -1 to 1: one step over the flat middle, kBevelSteps over the
// rounding at each end.
std::vector<float> FaceLines(float bevel) {
  std::vector<float> lines;
  for (int i = 0; i <= kBevelSteps; ++i) lines.push_back(-1 + bevel * i / kBevelSteps);
  for (int i = kBevelSteps; i >= 0; --i) lines.push_back(1 - bevel * i / kBevelSteps);
  return lines;
}

// A cube with rounded edges and one colour per face, matching the die's table: +X green, -Z
// red, +Y yellow, +Z blue, -X orange, -Y purple; each face carries its colour's symbol. Each
// point of the cube's surface is pulled onto the rounded one: the nearest point of the inner
// cube, plus the bevel's radius along the way out, which is also its normal, so the edges catch
// the light and the faces keep theirs up to the middle of each edge.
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
  const float inner = h - kBevel;
  const std::vector<float> lines = FaceLines(kBevel / h);
  const int n = static_cast<int>(lines.size());
  for (const Face& f : faces) {
    const Vec3 right = glm::cross(f.up, f.normal);  // cross(right, up) is the normal
    const Color color = roller.getColorForDiceFace(f.color);
    const int base = static_cast<int>(vertices.size());
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) {
        const Vec3 onCube = (f.normal + right * lines[i] + f.up * lines[j]) * h;
        const Vec3 core = glm::clamp(onCube, Vec3(-inner), Vec3(inner));
        const Vec3 out = glm::normalize(onCube - core);
        vertices.push_back(core + out * kBevel);
        normals.push_back(out);
        uv.push_back({(lines[i] + 1) / 2, (lines[j] + 1) / 2});
        colors.push_back(color);
      }
    for (int j = 0; j + 1 < n; ++j)
      for (int i = 0; i + 1 < n; ++i) {
        const int lb = base + j * n + i, rb = lb + 1, lt = lb + n, rt = lt + 1;
        for (int k : {lb, rb, rt, lb, rt, lt}) triangles.push_back(k);
      }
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

// A key light from above the viewer, a little to the left, and a soft fill from all round: the
// face towards the viewer keeps nearly its own colour, the top is the brightest, the sides fall
// off, and the rounded edges catch a highlight.
void AddLights(Scene& scene) {
  AddLight(scene, "KeyLight", Light::Type::Directional, 0.85f).ShineAlong({0.3f, -1.0f, 0.8f});
  AddLight(scene, "FillLight", Light::Type::Ambient, 0.45f);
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
  material->specular = 0.25f;
  material->shininess = 24;
  die.AddComponent<MeshRenderer>().material = material;
  // It rests on the pitch.
  auto& shadow = die.AddComponent<ContactShadow>();
  shadow.groundHeight = kDiePosition.y - kDieSize / 2;
  shadow.opacity = 0.8f;
  shadow.softness = 0.3f;
  shadow.fadeHeight = 4;
  AddLights(scene);
  roller.ResetOrientation();
  return roller;
}

}  // namespace sp
