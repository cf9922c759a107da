#pragma once
// What the dice football screens share: the palette, the pictures drawn for the game, and the
// builders of its localised labels and buttons. Each screen's builder sits beside the handler
// it wires (the <handler>_view.cpp files); zoruza_vedevide_scene.cpp puts them together.
#include <functional>
#include <memory>
#include <string>

#include "engine/base/color.h"
#include "engine/base/math.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_builder.h"
#include "engine/ui/ui_style.h"
#include "localisation/rtl_layout.h"
#include "shared_ui/loading_indicator.h"

namespace sp {

class Texture;
class ZoruzaVedevideSceneHandler;

namespace dice {

// The palette of the game's screens.
// The die's ground: dark enough that each of its six colours stands out on it.
inline constexpr Color kPitch{0.063f, 0.208f, 0.137f, 1};
inline constexpr Color kPitchDark{0.03f, 0.24f, 0.13f, 1};
inline constexpr Color kBand{0.02f, 0.1f, 0.06f, 0.92f};
inline constexpr Color kWhite{1, 1, 1, 1};
inline constexpr Color kInk{0.1f, 0.1f, 0.12f, 1};
inline constexpr Color kGold{0.98f, 0.78f, 0.16f, 1};
inline constexpr Color kNeutralGrey{118 / 255.0f, 118 / 255.0f, 118 / 255.0f, 1};
inline constexpr Color kShade{0, 0, 0, 0.62f};

// Where the main camera stands, 10 units in front of the die; the confetti camera stands as far
// in front of its rig.
inline constexpr Vec3 kMainCameraPosition{0, 0, -10};

using Pixel = std::function<Color(float u, float v)>;  // u, v from 0 to 1, v downwards

// A picture painted pixel by pixel, held only by what shows it, so it goes with the scene (the
// texture store would keep it until the next download).
std::shared_ptr<Texture> PaintTexture(const std::string& name, int width, int height,
                                      const Pixel& pixel);

// The pictures the screens share, drawn once per scene.
struct Pictures {
  std::shared_ptr<Texture> stickerFallback;  // the back of a sticker, where a picture is missing
  std::shared_ptr<Texture> crestFallback;    // a plain grey crest, for logos that cannot be had
  std::shared_ptr<Texture> arrow;            // the swipe hint's chevron
  std::shared_ptr<Texture> ring;             // the loading ring
  std::shared_ptr<Texture> pitch;            // mowing stripes, the ground of most screens
  SlotLook slotLook;
};
Pictures DrawPictures();

// What every screen is built with.
struct ScreenKit {
  GameObject& canvas;
  ZoruzaVedevideSceneHandler& game;
  const Pictures& pictures;

  // A full-canvas screen.
  GameObject& Screen(const std::string& name) const;
  // The striped pitch over the whole screen.
  void Ground(GameObject& screen, const std::string& name) const;
  // A control's action: the controller's operation, skipped once the controller is gone.
  std::function<void()> Call(void (ZoruzaVedevideSceneHandler::*operation)()) const;
};

RectSpec BottomCenter(float x, float bottom, float width, float height);

// A label showing the text under `key`, and a styled button labelled so.
RichTextLabel& MakeKeyLabel(GameObject& parent, const std::string& name, const RectSpec& layout,
                            const std::string& key, float fontSize, Color color = kWhite);
Button& MakeKeyButton(GameObject& parent, const std::string& name, const RectSpec& layout,
                      const std::string& key, style::ButtonKind kind,
                      std::function<void()> onClick);

// Follows the reading direction: see RightToLeftLayout.
template <typename T>
T& Mirrored(T& element) {
  element.gameObject().template AddComponent<RightToLeftLayout>();
  return element;
}

// The swipe hint: shown while the boolean "show_help" is true. `withText`: the hint's words too
// (the free roll's title already says them).
Animator& MakeSwipeHelp(GameObject& parent, const std::string& name,
                        const std::shared_ptr<Texture>& arrow, bool withText);

}  // namespace dice
}  // namespace sp
