/*
 * Builds the confetti scene: three particle systems under one node and the camera that films them,
 * which it stores in mConfettiCamera for Start to give a texture. BuildRig therefore has to run
 * before Start.
 */
#include "dice_football/confetti_effect_handler.h"

#include <cstdint>
#include <string>

#include "dice_football/dice_style.h"
#include "engine/scene3d/particles.h"

namespace sp {
namespace {

// Far to the side, out of the main camera's view.
constexpr Vec3 kConfettiRigPosition{200, 0, 0};

// One shower gives 120 pieces at once and 40 a second for 3 seconds, 240 in all, which stays under
// the limit of 400. Pieces live up to 5 seconds, so the last are gone about 8 seconds after the
// start.
ParticleSystem& MakeConfetti(GameObject& node, const std::string& name, Vec3 localPosition,
                             Vec3 direction, uint32_t seed) {
  GameObject& object = node.AddChild(name);
  object.transform.localPosition = localPosition;
  auto& system = object.AddComponent<ParticleSystem>();
  system.main.duration = 3;
  system.main.loop = false;
  system.main.playOnAwake = false;
  system.main.startLifetime = {3.5f, 5};
  system.main.startSpeed = {2, 6};
  system.main.startSize = {0.08f, 0.16f};
  system.main.startRotation = {0, 360};
  system.main.angularVelocity = {-360, 360};
  system.main.gravityModifier = 0.3f;
  system.main.maxParticles = 400;
  system.main.startColors = {{0 / 255.0f, 152 / 255.0f, 74 / 255.0f, 1},
                             {217 / 255.0f, 35 / 255.0f, 42 / 255.0f, 1},
                             {229 / 255.0f, 198 / 255.0f, 32 / 255.0f, 1},
                             {0 / 255.0f, 163 / 255.0f, 218 / 255.0f, 1},
                             {235 / 255.0f, 139 / 255.0f, 45 / 255.0f, 1},
                             {129 / 255.0f, 44 / 255.0f, 124 / 255.0f, 1},
                             dice::kWhite};
  system.emission.rateOverTime = 40;
  system.emission.bursts = {{0, 120}};
  system.shape.boxSize = {1.5f, 0.2f, 0.5f};
  system.shape.direction = direction;
  system.shape.spreadAngle = 30;
  system.drag = 0.6f;
  // A fixed seed makes the shower repeatable; the three callers pass different ones so that the
  // showers do not move alike.
  system.randomSeed = seed;
  return system;
}

}  // namespace

GameObject& ConfettiEffectHandler::BuildRig(Scene& scene) {
  GameObject& node = scene.CreateObject("ConfettiEffectNode");
  node.transform.localPosition = kConfettiRigPosition;
  // The outer showers lean inwards: the left one at x = -3.5 throws towards positive x, the right
  // one mirrors it, and the middle one falls straight down.
  MakeConfetti(node, "ConfettiLeft", {-3.5f, 6, 0}, {0.5f, -0.2f, 0}, 11);
  MakeConfetti(node, kCalmShower, {0, 6.5f, 0}, {0, -1, 0}, 23);
  MakeConfetti(node, "ConfettiRight", {3.5f, 6, 0}, {-0.5f, -0.2f, 0}, 37);
  // The systems do not play on awake either, so showing confetti takes both activating this node
  // and playing them.
  node.SetActive(false);
  GameObject& cameraObject = scene.CreateObject("ConfettiCamera");
  // The same offset from the rig as the main camera's position from the origin. The camera is not
  // a child of the node, so switching the node off does not switch it off.
  cameraObject.transform.localPosition = kConfettiRigPosition + dice::kMainCameraPosition;
  auto& camera = cameraObject.AddComponent<SceneCamera>();
  // A clear background lets the match screen show between the pieces.
  camera.backgroundColor = Color{0, 0, 0, 0};
  camera.depth = 1;
  mConfettiCamera = &camera;
  return node;
}

}  // namespace sp
