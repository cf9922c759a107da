#pragma once
// An engine with every scene of the module registered and the start scene loaded, as a host
// has it once the module runs.
#include "module/scenes.h"
#include "support/engine_fixture.h"

namespace sp::testing {

class ScenesTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    RegisterScenes(engine->scenes());
    engine->scenes().LoadScene("StartScene");
    Frames(1);
  }
};

}  // namespace sp::testing
