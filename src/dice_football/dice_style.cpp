/*
 * Supplies the look that the dice screens share: pictures painted in code, and helpers that build
 * screens, labels, buttons and the swipe hint. The painters pass a colour function to
 * PaintTexture, which runs it for each pixel; DrawPictures collects the results, and ScreenKit
 * takes the pitch from there. Positions in the colour functions run from 0 to 1, with v growing
 * downwards.
 */
#include "dice_football/dice_style.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "dice_football/zoruza_vedevide_scene_handler.h"
#include "engine/picture/texture.h"
#include "localisation/localization_manager.h"

namespace sp::dice {
namespace {

// Clamped before scaling, because a value outside 0 to 255 would not fit the byte. Rounds to the
// nearest step: 0.5 gives 127.5 and becomes 128.
uint8_t Channel(float c) {
  return static_cast<uint8_t>(std::lround(std::clamp(c, 0.0f, 1.0f) * 255));
}

// The back of a sticker: a grey card with a lighter frame, shown where a picture is missing.
std::shared_ptr<Texture> MakeStickerPlaceholder() {
  return PaintTexture("StickerPlaceholder", 96, 128, [](float u, float v) {
    // The distance to the nearest side in pixels, not in fractions, so the frame is 5 pixels thick
    // on both axes although the card is not square.
    const float edge = std::min(std::min(u, 1 - u) * 96, std::min(v, 1 - v) * 128);
    if (edge < 5) return Color{0.86f, 0.87f, 0.88f, 1};
    const float shade = 0.55f + 0.15f * (1 - v);
    return Color{shade, shade, shade + 0.03f, 1};
  });
}

// A plain grey crest, for logos that cannot be had.
std::shared_ptr<Texture> MakeCrestPlaceholder() {
  return PaintTexture("CrestPlaceholder", 64, 64, [](float u, float v) {
    // The shield keeps a half width of 0.42 down to v = 0.55, then narrows evenly to a point at v
    // = 1: at v = 0.775 half of it is left, 0.21. The rows above v = 0.06 stay clear.
    const float x = u - 0.5f;
    const bool inside =
        v < 0.55f ? std::abs(x) < 0.42f : std::abs(x) < 0.42f * (1 - (v - 0.55f) / 0.45f);
    if (!inside || v < 0.06f) return Color{0, 0, 0, 0};
    return Color{0.62f, 0.64f, 0.66f, 1};
  });
}

// Mowing stripes across the pitch, the ground of the screens without the die.
std::shared_ptr<Texture> MakePitchTexture() {
  return PaintTexture("PitchStripes", 4, 64, [](float, float v) {
    // Eight bands of 8 rows each, the even ones light. The colour does not depend on u, so 4
    // pixels of width are enough.
    const bool light = static_cast<int>(v * 8) % 2 == 0;
    return light ? Color{0.045f, 0.29f, 0.16f, 1} : kPitchDark;
  });
}

// An upward chevron, the swipe hint.
std::shared_ptr<Texture> MakeArrowTexture() {
  return PaintTexture("SwipeArrow", 64, 64, [](float u, float v) {
    // In the middle column the stroke runs from v = 0.1 to 0.32. At the outer edge it starts 0.5 x
    // 1.2 = 0.6 lower, at 0.7, and is cut off at 0.85.
    const float d = (v - 0.1f) - std::abs(u - 0.5f) * 1.2f;  // rows below the tip, per side
    const bool chevron = v > 0.1f && v < 0.85f && d > 0 && d < 0.22f;
    return chevron ? Color{1, 1, 1, 0.9f} : Color{0, 0, 0, 0};
  });
}

}  // namespace

// Samples at pixel centres, so a width of 4 gives u = 0.125, 0.375, 0.625 and 0.875, and
// symmetrical shapes come out symmetrical. Width and height must be positive.
std::shared_ptr<Texture> PaintTexture(const std::string& name, int width, int height,
                                      const Pixel& pixel) {
  auto texture = std::make_shared<Texture>(name, width, height);
  std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const Color c = pixel((x + 0.5f) / width, (y + 0.5f) / height);
      // Four bytes per pixel, row after row: in a 64 wide picture x = 2, y = 1 starts at (64 + 2)
      // x 4 = 264.
      uint8_t* p = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
      p[0] = Channel(c.r);
      p[1] = Channel(c.g);
      p[2] = Channel(c.b);
      p[3] = Channel(c.a);
    }
  texture->SetPixels(width, height, std::move(rgba));
  return texture;
}

Pictures DrawPictures() {
  Pictures pictures;
  pictures.stickerFallback = MakeStickerPlaceholder();
  pictures.crestFallback = MakeCrestPlaceholder();
  pictures.arrow = MakeArrowTexture();
  pictures.ring = LoadingRingTexture();
  pictures.pitch = MakePitchTexture();
  // Filled last, because it shares the ring and the two fallbacks made above.
  pictures.slotLook = {SlotOutlineTexture(), pictures.ring, pictures.crestFallback,
                       pictures.stickerFallback};
  return pictures;
}

GameObject& ScreenKit::Screen(const std::string& name) const {
  return MakeRectObject(canvas, name, FullRect());
}

// White leaves the pitch picture's own colours unchanged.
void ScreenKit::Ground(GameObject& screen, const std::string& name) const {
  MakePanel(screen, name, FullRect(), kWhite).sprite = pictures.pitch;
}

// The result holds a reference to the game's controller, not to this kit, so it may outlive the
// kit, and it does nothing once the controller is gone.
std::function<void()> ScreenKit::Call(void (ZoruzaVedevideSceneHandler::*operation)()) const {
  return [controller = Ref<ZoruzaVedevideSceneHandler>(&game), operation] {
    if (ZoruzaVedevideSceneHandler* c = controller.get()) (c->*operation)();
  };
}

// Turns the height of the lower edge into the centre that a RectSpec needs: bottom 40 and height
// 100 give a centre 90 above the parent's bottom.
RectSpec BottomCenter(float x, float bottom, float width, float height) {
  return {{0.5f, 0}, {0.5f, 0}, {x, bottom + height / 2}, {width, height}};
}

RichTextLabel& MakeKeyLabel(GameObject& parent, const std::string& name, const RectSpec& layout,
                            const std::string& key, float fontSize, Color color) {
  RichTextLabel& label = MakeLabel(parent, name, layout, key, fontSize, color);
  label.gameObject().AddComponent<LocalizedText>().key = key;
  return label;
}

Button& MakeKeyButton(GameObject& parent, const std::string& name, const RectSpec& layout,
                      const std::string& key, style::ButtonKind kind,
                      std::function<void()> onClick) {
  Button& button = style::MakeStyledButton(parent, name, layout, key, kind);
  // The label is found by its child name. If there is none, the button still works but gets no
  // LocalizedText.
  if (GameObject* label = button.gameObject().FindChild("Label"))
    label->AddComponent<LocalizedText>().key = key;
  button.onClick.push_back(std::move(onClick));
  return button;
}

// The animator sits on the root and switches only the hint below it, so hiding the hint does not
// deactivate the object that has to show it again. It begins hidden and follows show_help: 1
// shows, 0 hides.
Animator& MakeSwipeHelp(GameObject& parent, const std::string& name,
                        const std::shared_ptr<Texture>& arrow, bool withText) {
  GameObject& root = MakeRectObject(parent, name, FullRect());
  auto& animator = root.AddComponent<Animator>();
  animator.rules.push_back({"show_help", 1, "Shown", ""});
  animator.rules.push_back({"show_help", 0, "Hidden", ""});
  animator.SetEntryState("Hidden");
  GameObject& hint = MakeRectObject(root, name + "Hint", FullRect());
  // Above the die, which sits about 520 pixels under the middle of the screen.
  if (withText)
    MakeKeyLabel(hint, "SwipeHintText", CenterRect(0, -130, 900, 70), "dice_roll_title",
                 style::kBody, kGold);
  // Covers -165 to -265: it begins where the text's box ends and stops 75 above the top of the 360
  // high die area at -340.
  Image& arrowImage = MakePanel(hint, "SwipeArrow", CenterRect(0, -215, 100, 100), kWhite);
  arrowImage.sprite = arrow;
  // Lets a swipe that begins on the arrow pass through it.
  arrowImage.raycastTarget = false;
  animator.BindScreen("Shown", hint);
  return animator;
}

}  // namespace sp::dice
