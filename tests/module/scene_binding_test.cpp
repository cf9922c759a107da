// The scenes bind a screen to every state their animators follow: checked here in every build,
// where a debug build's animators also stop at a missing one when their scene wakes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dice_football/zoruza_vedevide_scene_handler.h"
#include "engine/core/engine.h"
#include "engine/ui/ui.h"
#include "module/scenes_fixture.h"

namespace sp::testing {
namespace {

class SceneBindingTest : public ScenesTest {
 protected:
  // Collects afresh on each call, so a test that loads another scene asks again instead of keeping
  // the earlier list.
  std::vector<Animator*> Animators() const {
    std::vector<Animator*> all;
    for (Scene* scene : engine->scenes().loadedScenes())
      for (const auto& root : scene->roots())
        for (Animator* animator : root->GetComponentsInChildren<Animator>())
          all.push_back(animator);
    return all;
  }
};

TEST_F(SceneBindingTest, EveryFollowedStateHasAScreenOrShowsNone) {
  for (const char* scene : {"ZoruzaVedevide", "Scanner"}) {
    SCOPED_TRACE(scene);
    engine->scenes().LoadScene(scene);
    Frames(1);
    // Comparing with an empty list, rather than checking a count, makes a failure print the
    // unbound states, and the object's name tells which animator follows them.
    for (Animator* animator : Animators())
      EXPECT_EQ(animator->StatesWithoutScreen(), std::vector<std::string>{})
          << animator->gameObject().name;
  }
}

TEST_F(SceneBindingTest, EachDiceStateShowsOneScreenButTheEndWhichNothingEnters) {
  engine->scenes().LoadScene("ZoruzaVedevide");
  Frames(1);
  GameObject* controller = engine->scenes().FindWithTag("ZoruzaVedevideSceneHandler");
  GameObject* canvas = engine->scenes().FindPath("Canvas");
  ASSERT_NE(controller, nullptr);
  ASSERT_NE(canvas, nullptr);
  Animator* screens = controller->GetComponent<Animator>();
  ASSERT_NE(screens, nullptr);
  for (GSState state : EnumMembers<GSState>()) {
    SCOPED_TRACE(GSStateName(state));
    // No frame runs between setting the parameter and counting, so the animator has to switch the
    // screens within SetInteger itself.
    screens->SetInteger(ZoruzaVedevideSceneHandler::kStateParameter, static_cast<int>(state));
    int shown = 0;
    // Only the canvas's direct children count, each by its own active flag.
    for (const auto& screen : canvas->children()) shown += screen->activeSelf() ? 1 : 0;
    // Exactly one is required, so a state without a screen (0) and two screens left on together
    // (2) both fail.
    EXPECT_EQ(shown, state == GSState::GSState_End ? 0 : 1);
  }
}

}  // namespace
}  // namespace sp::testing
