// The small visual states scenes use where their controllers know nothing of the look: objects
// that follow another's visibility, a notice shown for a while, a spinner that gives up, a raw
// image kept out of sight while it has no picture.
#include <gtest/gtest.h>

#include <memory>

#include "engine/picture/texture.h"
#include "engine/ui/ui_builder.h"
#include "shared_ui/loading_indicator.h"
#include "shared_ui/visibility.h"
#include "support/engine_fixture.h"

namespace sp {
namespace {

class SceneLookTest : public testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    engine->scenes().Register("Look", [this](Scene& s) {
      canvas = &MakeCanvas(s, "Canvas");
      button = &MakeRectObject(*canvas, "Button", FullRect());
      notice = &MakeRectObject(*canvas, "Notice", FullRect());
      box = &MakeRectObject(*canvas, "Box", FullRect());
      picture = &MakeRawImage(*canvas, "Picture", FullRect());
    });
    engine->scenes().LoadScene("Look");
    Frames(1);
  }
  GameObject* canvas = nullptr;
  GameObject* button = nullptr;
  GameObject* notice = nullptr;
  GameObject* box = nullptr;
  RawImage* picture = nullptr;
};

TEST_F(SceneLookTest, ANoticeShowsExactlyWhileTheButtonItReplacesIsHidden) {
  auto& follow = canvas->AddComponent<ShownWhileHidden>();
  follow.watched = button;
  follow.targets.emplace_back(notice);
  Frames(1);
  EXPECT_FALSE(notice->activeSelf());
  button->SetActive(false);
  Frames(1);
  EXPECT_TRUE(notice->activeSelf());
  button->SetActive(true);
  Frames(1);
  EXPECT_FALSE(notice->activeSelf());
  button->SetActive(false);
  Frames(1);
  follow.watched = nullptr;  // nothing left to stand in for
  Frames(1);
  EXPECT_FALSE(notice->activeSelf());
}

TEST_F(SceneLookTest, AClosedBoxComesBackWithItsPanel) {
  GameObject& panel = MakeRectObject(*canvas, "Panel", FullRect());
  GameObject& inner = MakeRectObject(panel, "Inner", FullRect());
  panel.AddComponent<ShowOnEnable>().target = &inner;
  Frames(1);
  inner.SetActive(false);
  panel.SetActive(false);
  panel.SetActive(true);
  EXPECT_TRUE(inner.activeSelf());
}

TEST_F(SceneLookTest, ATimedNoticeHidesAfterItsSecondsAndEachShowStartsThemAgain) {
  auto& timed = canvas->AddComponent<TimedNotice>();
  timed.target = notice;
  timed.seconds = 1;
  notice->SetActive(false);
  timed.Show();
  EXPECT_TRUE(notice->activeSelf());
  Frames(20);  // 0.67 s
  timed.Show();
  Frames(20);
  EXPECT_TRUE(notice->activeSelf());
  Frames(11);
  EXPECT_FALSE(notice->activeSelf());
}

TEST_F(SceneLookTest, TheSpinnerTurnsWhileThePlaceholderShowsAndGivesUpAfterItsPatience) {
  auto placeholder = std::make_shared<Texture>("placeholder", 4, 4);
  GameObject& ring = MakeLoadingSpinner(picture->gameObject(), "Loading", 40, {1, 1, 1, 1});
  auto& loading = picture->gameObject().AddComponent<LoadingWhilePlaceholder>();
  loading.image = picture;
  loading.placeholder = placeholder;
  loading.spinner = &ring;
  loading.patience = 1;

  picture->texture = placeholder;
  Frames(2);
  EXPECT_TRUE(ring.activeSelf());
  const Quat before = ring.transform.localRotation;
  Frames(3);
  EXPECT_NE(ring.transform.localRotation, before);  // it turns
  Frames(30);
  EXPECT_FALSE(ring.activeSelf());  // a picture that never came: the plain placeholder

  picture->texture = std::make_shared<Texture>("sticker", 4, 4);
  Frames(1);
  EXPECT_FALSE(ring.activeSelf());
  picture->texture = placeholder;  // the next round's picture is on its way: patience anew
  Frames(1);
  EXPECT_TRUE(ring.activeSelf());
}

TEST_F(SceneLookTest, ARawImageWithoutPictureIsInvisible) {
  picture->gameObject().AddComponent<HiddenWithoutPicture>();
  Frames(1);
  EXPECT_EQ(picture->color.a, 0);
  picture->texture = std::make_shared<Texture>("logo", 4, 4);
  Frames(1);
  EXPECT_EQ(picture->color.a, 1);
}

}  // namespace
}  // namespace sp
