// No rule on colour alone: the die's six colours stay apart for the three kinds of colour
// blindness, and each carries a symbol of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "dice_football/dice_symbols.h"
#include "dice_football/randomized_dice_roller.h"
#include "engine/render/scene_renderer.h"
#include "engine/scene3d/scene_camera.h"
#include "support/engine_fixture.h"

namespace sp {
namespace {

using Rgb = std::array<float, 3>;
using Matrix = std::array<Rgb, 3>;

// Machado, Oliveira and Fernandes (2009), full severity, on linear RGB.
struct Vision {
  const char* name;
  Matrix m;
};
constexpr Vision kVisions[] = {
    {"normal", {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}},
    {"protanopia",
     {{{0.152286f, 1.052583f, -0.204868f},
       {0.114503f, 0.786281f, 0.099216f},
       {-0.003882f, -0.048116f, 1.051998f}}}},
    {"deuteranopia",
     {{{0.367322f, 0.860646f, -0.227968f},
       {0.280085f, 0.672501f, 0.047413f},
       {-0.011820f, 0.042940f, 0.968881f}}}},
    {"tritanopia",
     {{{1.255528f, -0.076749f, -0.178779f},
       {-0.078411f, 0.930809f, 0.147602f},
       {0.004733f, 0.691367f, 0.303900f}}}},
};

// The least CIELAB difference (CIE 1976) between two die colours as each vision sees them: 15
// is two colours a glance tells apart on a phone's screen.
constexpr float kLeastDifference = 15;

float Linear(float c) {
  return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

Rgb Seen(const Color& c, const Matrix& m) {
  const Rgb lin{Linear(c.r), Linear(c.g), Linear(c.b)};
  Rgb out{};
  for (int i = 0; i < 3; ++i)
    out[i] = std::clamp(m[i][0] * lin[0] + m[i][1] * lin[1] + m[i][2] * lin[2], 0.0f, 1.0f);
  return out;
}

// Linear sRGB to CIELAB under D65.
Rgb Lab(const Rgb& c) {
  const float x = (0.4124f * c[0] + 0.3576f * c[1] + 0.1805f * c[2]) / 0.95047f;
  const float y = 0.2126f * c[0] + 0.7152f * c[1] + 0.0722f * c[2];
  const float z = (0.0193f * c[0] + 0.1192f * c[1] + 0.9505f * c[2]) / 1.08883f;
  auto f = [](float t) { return t > 0.008856f ? std::cbrt(t) : 7.787f * t + 16.0f / 116; };
  return {116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
}

float Difference(const Rgb& a, const Rgb& b) {
  return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}

TEST(DiceColours, SixColoursStayApartForEveryKindOfColourBlindness) {
  RandomizedDiceRoller roller;
  for (const Vision& vision : kVisions)
    for (int a = 0; a < kGSDiceColorCount; ++a)
      for (int b = a + 1; b < kGSDiceColorCount; ++b) {
        const auto ca = static_cast<GSDiceColor>(a), cb = static_cast<GSDiceColor>(b);
        const float d = Difference(Lab(Seen(roller.getColorForDiceFace(ca), vision.m)),
                                   Lab(Seen(roller.getColorForDiceFace(cb), vision.m)));
        EXPECT_GE(d, kLeastDifference)
            << vision.name << ": " << GSDiceColorName(ca) << " and " << GSDiceColorName(cb);
      }
}

// Each face, turned to the viewer as a roll leaves it, stands out on the pitch around the die as
// the renderer draws them (lit, beside the die's shadow): by twice the least difference to a
// normal eye, and by the least difference for every kind of colour blindness.
class DiceOnThePitch : public testing::EngineTest {};

TEST_F(DiceOnThePitch, EveryFaceStandsOutOnThePitchAsDrawn) {
  RandomizedDiceRoller* roller = nullptr;
  engine->scenes().Register("Die", [&](Scene& s) { roller = &RandomizedDiceRoller::BuildRig(s); });
  engine->scenes().LoadScene("Die");
  ASSERT_NE(roller, nullptr);
  GameObject& die = *roller->target.get();
  const SceneCamera& camera =
      *engine->scenes().FindPath("Main Camera")->GetComponent<SceneCamera>();
  SceneRenderer renderer;
  constexpr int kWidth = 540, kHeight = 960;
  auto pixel = [&](const RenderTarget& t, const Vec3& world) {
    const Vec3 p = camera.WorldToViewportPoint(world);
    const Color c =
        t.PixelAt(static_cast<int>(p.x * kWidth), static_cast<int>((1 - p.y) * kHeight));
    return Color{c.r, c.g, c.b, 1};
  };
  const Vec3 centre = die.transform.position();
  // Towards the viewer's side the face's lower left quarter, clear of its symbol and its rounding.
  const Vec3 onFace = centre + Vec3(-0.6f, -0.6f, -0.9f);
  const Vec3 besideDie = centre + Vec3(2.4f, 0, 0);
  for (const auto& [up, forward, right] :
       {std::array{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}}) {
    const RandomizedDiceRoller::Rest& rest = RandomizedDiceRoller::ChooseRest(
        static_cast<float>(up), static_cast<float>(forward), static_cast<float>(right));
    die.transform.SetRotation(EulerDegrees(rest.eulerDegrees));
    RenderTarget t(kWidth, kHeight);
    renderer.Render(*engine, t);
    const Color face = pixel(t, onFace), pitch = pixel(t, besideDie);
    // The face shows its own colour, lit.
    const Color own = roller->getColorForDiceFace(rest.color);
    EXPECT_LT(Difference(Lab(Seen(face, kVisions[0].m)), Lab(Seen(own, kVisions[0].m))),
              kLeastDifference / 3)
        << GSDiceColorName(rest.color);
    for (const Vision& vision : kVisions) {
      const float least = vision.name == kVisions[0].name ? 2 * kLeastDifference : kLeastDifference;
      EXPECT_GE(Difference(Lab(Seen(face, vision.m)), Lab(Seen(pitch, vision.m))), least)
          << vision.name << ": " << GSDiceColorName(rest.color);
    }
  }
}

// The simulation itself: red and green, far apart to a normal eye, come close for a deuteranope.
TEST(DiceColours, TheSimulationBringsRedAndGreenTogetherForADeuteranope) {
  const Color red{0.8f, 0.2f, 0.2f, 1}, green{0.45f, 0.45f, 0.1f, 1};
  EXPECT_GT(Difference(Lab(Seen(red, kVisions[0].m)), Lab(Seen(green, kVisions[0].m))), 30);
  EXPECT_LT(Difference(Lab(Seen(red, kVisions[2].m)), Lab(Seen(green, kVisions[2].m))),
            kLeastDifference);
}

// Each colour's symbol covers a part of the face that differs from every other symbol.
TEST(DiceColours, EachColourHasASymbolOfItsOwn) {
  constexpr int kGrid = 32;
  auto raster = [](GSDiceColor c) {
    std::vector<bool> on;
    for (int y = 0; y < kGrid; ++y)
      for (int x = 0; x < kGrid; ++x)
        on.push_back(dice::OnSymbol(c, {(x + 0.5f) / kGrid * 2 - 1, (y + 0.5f) / kGrid * 2 - 1}));
    return on;
  };
  for (int a = 0; a < kGSDiceColorCount; ++a) {
    const auto ra = raster(static_cast<GSDiceColor>(a));
    const auto covered = std::count(ra.begin(), ra.end(), true);
    EXPECT_GT(covered, kGrid * kGrid / 8) << GSDiceColorName(static_cast<GSDiceColor>(a));
    for (int b = a + 1; b < kGSDiceColorCount; ++b) {
      const auto rb = raster(static_cast<GSDiceColor>(b));
      int differ = 0;
      for (size_t i = 0; i < ra.size(); ++i) differ += ra[i] != rb[i];
      EXPECT_GT(differ, kGrid * kGrid / 16)
          << GSDiceColorName(static_cast<GSDiceColor>(a)) << " and "
          << GSDiceColorName(static_cast<GSDiceColor>(b));
    }
  }
}

}  // namespace
}  // namespace sp
