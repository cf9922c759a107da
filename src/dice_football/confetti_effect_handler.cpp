/*
 * Connects the confetti camera to the raw image through a new render texture when the component
 * starts. Both references must be set by then; if either is missing, an error is logged and
 * nothing changes.
 */
#include "dice_football/confetti_effect_handler.h"

#include <string>

#include "engine/core/engine.h"
#include "engine/core/log.h"

namespace sp {

void ConfettiEffectHandler::Start() {
  SceneCamera* camera = mConfettiCamera.get();
  if (!camera) {
    LogError("ConfettiEffectHandler: No mConfettiCamera");
    return;
  }
  RawImage* target = mConfettiTarget.get();
  if (!target) {
    LogError("ConfettiEffectHandler: No mConfettiTarget");
    return;
  }
  const RenderTexturePtr previous = camera->targetTexture;
  const Engine& engine = Engine::Get();
  // The height is fixed and the width follows the screen: 1080 x 1920 gives 0.5625 x 1024 = 576. A
  // screen height of 0 would divide by zero, so it gives a square.
  const int height = kTextureHeight;
  const int width = engine.screenHeight() > 0
                        ? static_cast<int>(static_cast<float>(engine.screenWidth()) /
                                           static_cast<float>(engine.screenHeight()) * height)
                        : height;
  Log("ConfettiEffectHandler: creating RT: " + std::to_string(width) + "x" +
      std::to_string(height));
  auto texture = std::make_shared<RenderTexture>("ConfettiRenderTexture", std::max(1, width),
                                                 height, 0, RenderTextureFormat::ARGB32);
  texture->Create();
  camera->targetTexture = texture;
  target->texture = texture;
  // Released last, when the camera no longer draws into it.
  if (previous) previous->Release();
}

}  // namespace sp
