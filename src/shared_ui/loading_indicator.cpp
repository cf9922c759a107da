/*
 * Paints the pictures of a waiting state in code and runs the components that show it. The
 * textures come from functions giving each pixel's opacity; a spinner object carries the ring and
 * turns it. Spinners are switched either by a component watching for a placeholder picture or by
 * ShowLoading, which finds them by the child name "Loading", so a spinner meant for it must be
 * made under that name.
 */
#include "shared_ui/loading_indicator.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/engine.h"
#include "engine/picture/texture.h"
#include "engine/ui/ui.h"

namespace sp {
namespace {

constexpr float kPi = 3.14159265f;

// The shader is sampled at pixel centres, hence the 0.5, and returns opacity; colour stays white.
template <typename Shader>
std::shared_ptr<Texture> Paint(const char* name, int width, int height, Shader shader) {
  auto texture = std::make_shared<Texture>(name, width, height);
  std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const float a = std::clamp(shader(x + 0.5f, y + 0.5f), 0.0f, 1.0f);
      uint8_t* p = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
      p[0] = p[1] = p[2] = 255;
      p[3] = static_cast<uint8_t>(std::lround(a * 255));
    }
  texture->SetPixels(width, height, std::move(rgba));
  return texture;
}

}  // namespace

void LoadingSpinner::Update() {
  if (!(secondsPerTurn > 0)) return;
  // Less motion asked for: a slow turn still says "wait".
  const float pace = Engine::Get().reducedMotion() ? 0.25f : 1.0f;
  // At one second per turn, a 0.1 s frame adds 36 degrees, or 9 with reduced motion. The remainder
  // keeps the angle small, so float precision holds however long it spins.
  angle_ = std::fmod(angle_ + Engine::Get().deltaTime() * pace / secondsPerTurn * 360.0f, 360.0f);
  // Clockwise, as a reader expects a wait to go round.
  gameObject().transform.localRotation = EulerDegrees(Vec3(0, 0, -angle_));
}

// Rewrites the opacity every frame, so an alpha set elsewhere on this image does not last.
void HiddenWithoutPicture::LateUpdate() {
  if (auto* image = gameObject().GetComponent<RawImage>()) image->color.a = image->texture ? 1 : 0;
}

void LoadingWhilePlaceholder::LateUpdate() {
  const RawImage* shown = image.get();
  const bool asked = !whileShown || whileShown->activeInHierarchy();
  const bool onPlaceholder = asked && shown && placeholder && shown->texture == placeholder;
  // Any frame off the placeholder resets the wait, so its return gets the full patience again.
  // Once patience runs out the spinner hides, though the placeholder still shows.
  waited_ = onPlaceholder ? waited_ + Engine::Get().deltaTime() : 0;
  if (GameObject* ring = spinner.get()) {
    const bool show = onPlaceholder && waited_ <= patience;
    if (ring->activeSelf() != show) ring->SetActive(show);
  }
}

std::shared_ptr<Texture> LoadingRingTexture() {
  return Paint("LoadingRing", 96, 96, [](float x, float y) {
    const float dx = x - 48, dy = y - 48;
    const float r = std::hypot(dx, dy);
    // Largest midway, 7 at radius 37; the last pixel beyond either rim fades out through edge + 1
    // to smooth it.
    const float edge = std::min(r - 30, 44 - r);  // inside the ring where positive
    if (edge < -1) return 0.0f;
    // The ring fades towards its tail and leaves a quarter open.
    const float turn = std::fmod(std::atan2(dy, dx) / (2 * kPi) + 1.25f, 1.0f);
    // Turn starts at 0 where dy points to negative y, so opacity climbs from 0.25 there to 1 at
    // turn 0.75.
    if (turn > 0.75f) return 0.0f;
    return std::min(1.0f, edge + 1) * (0.25f + turn);
  });
}

std::shared_ptr<Texture> SlotOutlineTexture() {
  return Paint("SlotOutline", 80, 112, [](float x, float y) {
    // Distance inside a rounded rectangle with 10-pixel corners.
    const float qx = std::max(std::abs(x - 40) - 30, 0.0f);
    const float qy = std::max(std::abs(y - 56) - 46, 0.0f);
    // Negative inside: -10 in the middle, 0 on the edge. At -2 the line is full, giving 0.7; in
    // the middle only the 0.12 fill remains.
    const float outside = std::hypot(qx, qy) - 10;
    const float border = std::abs(outside + 2) - 2;  // a 4-pixel line just inside the edge
    const float line = std::clamp(0.5f - border, 0.0f, 1.0f);
    const float fill = outside < 0 ? 0.12f : 0.0f;
    return std::max(line * 0.7f, fill);
  });
}

GameObject& MakeLoadingSpinner(GameObject& parent, const std::string& name, float size, Color color,
                               std::shared_ptr<Texture> ring_texture) {
  // Passing a ring texture lets several spinners share one; otherwise each call paints its own.
  Image& ring = MakePanel(parent, name, CenterRect(0, 0, size, size), color);
  ring.sprite = ring_texture ? std::move(ring_texture) : LoadingRingTexture();
  ring.raycastTarget = false;
  ring.gameObject().AddComponent<LoadingSpinner>();
  return ring.gameObject();
}

void ShowLoading(GameObject* slot, bool loading) {
  if (!slot) return;
  if (GameObject* spinner = slot->FindChild("Loading")) spinner->SetActive(loading);
}

}  // namespace sp
