/*
 * Steps a burst-driven particle system by hand and checks its live count and state flags after
 * each slice of simulated time. The fixture loads a scene that builds the system with a fixed
 * seed, no looping and no automatic start, so a test changes the settings first and then calls
 * Play. The remaining tests cover starting on activation, the mapping from world points to the
 * viewport, and when a render texture counts as created.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "engine/scene3d/particles.h"
#include "engine/scene3d/scene_camera.h"
#include "support/engine_fixture.h"

namespace sp {
namespace {

using testing::EngineTest;

class ParticlesTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    engine->scenes().Register("Effects", [this](Scene& s) {
      system = &s.CreateObject("Confetti").AddComponent<ParticleSystem>();
      system->main.playOnAwake = false;
      system->main.loop = false;
      system->main.duration = 1;
      // Equal ends make each particle live exactly 0.5 s, which keeps the counts below
      // predictable.
      system->main.startLifetime = {0.5f, 0.5f};
      system->main.startSpeed = {1, 3};
      system->main.startColors = {{1, 0, 0, 1}, {0, 0, 1, 1}};
      system->emission.rateOverTime = 0;
      // With the rate at zero these bursts are the only source: five particles at 0 s and three at
      // 0.5 s, both inside the 1 s cycle.
      system->emission.bursts = {{0, 5}, {0.5f, 3}};
      system->randomSeed = 42;
    });
    engine->scenes().LoadScene("Effects");
  }
  // Set by the scene builder, so it is null until LoadScene has run; the scene's object holds the
  // component.
  ParticleSystem* system = nullptr;
};

TEST_F(ParticlesTest, NonLoopingSystemEmitsItsBurstsOnceAndEndsWhenTheLastParticleDies) {
  // Particles born at 0.9 s with 0.7 s to live outlast the 1 s cycle, so the end of emission and
  // the end of playing can be told apart.
  system->main.startLifetime = {0.7f, 0.7f};
  system->emission.bursts = {{0, 5}, {0.9f, 3}};
  system->Play();
  system->Step(0.1f);
  EXPECT_EQ(system->particleCount(), 5);
  system->Step(0.5f);
  EXPECT_EQ(system->particleCount(), 5);
  system->Step(0.35f);  // 0.95 s: the second burst; the first five have lived their 0.7 s
  EXPECT_EQ(system->particleCount(), 3);
  system->Step(0.1f);  // 1.05 s: the cycle is over
  EXPECT_FALSE(system->isEmitting());
  EXPECT_TRUE(system->isPlaying()) << "the second burst's particles still fly";
  EXPECT_EQ(system->particleCount(), 3);
  system->Step(0.5f);
  EXPECT_EQ(system->particleCount(), 0);
  EXPECT_FALSE(system->isPlaying());
  EXPECT_TRUE(system->isStopped());
}

TEST_F(ParticlesTest, LoopingSystemRepeatsItsBurstsEachCycle) {
  system->main.loop = true;
  // Longer than the whole run, so no particle dies and the count is the sum of the bursts.
  system->main.startLifetime = {10, 10};
  system->Play();
  for (int i = 0; i < 9; ++i) system->Step(0.25f);  // 2.25 s: cycles at 0, 1 and 2
  EXPECT_EQ(system->particleCount(), 5 + 3 + 5 + 3 + 5);
  EXPECT_TRUE(system->isEmitting());
}

TEST_F(ParticlesTest, StopAndPlayAgainRestartsTheSameSequence) {
  system->Play();
  system->Step(0.1f);
  // A copy, because the clearing stop below empties the system's own list.
  const std::vector<Particle> first = system->particles();
  system->Stop(ParticleSystem::StopBehavior::StopEmittingAndClear);
  EXPECT_TRUE(system->isStopped());
  system->Play();
  EXPECT_EQ(system->time(), 0);
  system->Step(0.1f);
  ASSERT_EQ(system->particleCount(), static_cast<int>(first.size()));
  for (size_t i = 0; i < first.size(); ++i) {
    EXPECT_EQ(system->particles()[i].velocity, first[i].velocity);
    EXPECT_EQ(system->particles()[i].color, first[i].color);
  }
}

TEST_F(ParticlesTest, StopEmittingLetsLiveParticlesFinish) {
  system->Play();
  system->Step(0.1f);
  system->Stop();
  // After an explicit stop isPlaying is false even with five particles alive, unlike a cycle that
  // runs out by itself.
  EXPECT_FALSE(system->isPlaying());
  EXPECT_EQ(system->particleCount(), 5);
  system->Step(0.5f);  // past the second burst's time: nothing new
  EXPECT_EQ(system->particleCount(), 0);
}

TEST_F(ParticlesTest, ParticlesFallMoveAndNeverExceedTheLimit) {
  // One below the first burst of five, so the limit has to cut that burst short.
  system->main.maxParticles = 4;
  system->main.gravityModifier = 1;
  system->shape.direction = {0, 1, 0};
  system->Play();
  system->Step(0.1f);
  ASSERT_EQ(system->particleCount(), 4);
  for (const Particle& p : system->particles()) {
    EXPECT_GT(p.position.y, 0) << "thrown up";
    EXPECT_LT(p.velocity.y, 3) << "gravity slows them";
  }
}

TEST_F(ParticlesTest, PausedSystemStandsStill) {
  system->Play();
  system->Step(0.1f);
  system->Pause();
  const Vec3 before = system->particles()[0].position;
  system->Step(0.2f);
  EXPECT_EQ(system->particles()[0].position, before);
  // Play also ends a pause. Only 0.2 s have been simulated by the last check, so particle 0 is
  // still within its 0.5 s life.
  system->Play();
  EXPECT_FALSE(system->isPaused());
  system->Step(0.1f);
  EXPECT_NE(system->particles()[0].position, before);
}

TEST_F(EngineTest, PlayOnAwakeStartsOnceWhenTheObjectFirstBecomesActive) {
  ParticleSystem* system = nullptr;
  engine->scenes().Register("S", [&](Scene& s) {
    GameObject& node = s.CreateObject("Node");
    system = &node.AddComponent<ParticleSystem>();
    // Switched off while the scene is being built, so loading must not start the system; the first
    // activation does.
    node.SetActive(false);
  });
  engine->scenes().LoadScene("S");
  EXPECT_FALSE(system->isPlaying());
  system->gameObject().SetActive(true);
  EXPECT_TRUE(system->isPlaying());
  system->Stop();
  system->gameObject().SetActive(false);
  // A second activation must not undo the explicit Stop.
  system->gameObject().SetActive(true);
  EXPECT_FALSE(system->isPlaying());
}

// ---- cameras and render textures ----

TEST_F(EngineTest, CameraMapsWorldPointsToTheViewport) {
  SceneCamera* camera = nullptr;
  engine->scenes().Register("S", [&](Scene& s) {
    GameObject& object = s.CreateObject("Camera");
    // The camera looks along +Z, so the origin lies 10 units ahead and the viewport z reports that
    // distance.
    object.transform.localPosition = {0, 0, -10};
    camera = &object.AddComponent<SceneCamera>();
  });
  engine->scenes().LoadScene("S");
  const Vec3 centre = camera->WorldToViewportPoint({0, 0, 0});
  EXPECT_NEAR(centre.x, 0.5f, 1e-5f);
  EXPECT_NEAR(centre.y, 0.5f, 1e-5f);
  EXPECT_NEAR(centre.z, 10, 1e-5f);
  // The top edge of a 60 degree view, 10 units out, is 10 x tan(30 degrees) up.
  EXPECT_NEAR(camera->WorldToViewportPoint({0, 10 * std::tan(glm::radians(30.0f)), 0}).y, 1, 1e-5f);
  EXPECT_FLOAT_EQ(camera->aspect(), 1080.0f / 1920.0f);
  // A target texture replaces the screen as the source of the aspect: 200 / 100 = 2.
  camera->targetTexture = std::make_shared<RenderTexture>("rt", 200, 100);
  EXPECT_FLOAT_EQ(camera->aspect(), 2);
  EXPECT_LT(camera->WorldToViewportPoint({0, 0, -20}).z, 0) << "behind the camera";
}

TEST(RenderTextureTest, IsTransparentOnceCreatedAndKnowsItsFormat) {
  RenderTexture texture("rt", 4, 2, 24, RenderTextureFormat::ARGBHalf);
  EXPECT_FALSE(texture.IsCreated());
  EXPECT_TRUE(texture.Create());
  EXPECT_TRUE(texture.IsCreated());
  for (uint8_t byte : texture.pixels()) EXPECT_EQ(byte, 0);
  // Four channels of 16 bits each.
  EXPECT_EQ(texture.bitsPerPixel(), 64);
  EXPECT_EQ(texture.depth(), 24);
  texture.Release();
  EXPECT_FALSE(texture.IsCreated());
  EXPECT_THROW(RenderTexture("bad", 4, 4, 8), std::invalid_argument);
  EXPECT_THROW(RenderTexture("bad", 0, 4), std::invalid_argument);
}

}  // namespace
}  // namespace sp
