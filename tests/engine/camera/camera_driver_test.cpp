// What every camera driver gives the service alike: the host's cameras and the virtual camera
// answer permission requests through the same door, deliver frames to the textures of the one
// running device only, and stop delivering once no texture plays it.
#include <gtest/gtest.h>

#include <vector>

#include "engine/camera/camera.h"
#include "engine/camera/virtual_camera_driver.h"
#include "support/engine_fixture.h"

namespace sp {
namespace {

// The user and the device, as each driver has them.
struct DriverCase {
  const char* name;
  void (*install)(Camera&);
  // The user's answer to a request just made.
  void (*answer)(Camera&, bool granted);
  // What the running device films before the next frame.
  void (*film)(Camera&);
};

const DriverCase kDrivers[] = {
    {"Virtual", [](Camera&) {},
     [](Camera& c, bool granted) { c.virtualCamera().SetPermissionAnswer(granted); },
     [](Camera&) {}},  // it films by itself, once a frame at 30 frames a second
    {"Host",
     [](Camera& c) {
       c.SetHost({});
       c.SetDevices({{"back", false}, {"front", true}});
     },
     [](Camera& c, bool granted) { c.AnswerPermission(granted); },
     [](Camera& c) {
       static const std::vector<uint8_t> grey(size_t(32) * 24 * 4, 128);
       c.PushFrame(CameraFrameRgba{32, 24, grey.data(), 32 * 4, 0, 1});
     }},
};

class CameraDriverContract : public testing::EngineTest,
                             public ::testing::WithParamInterface<DriverCase> {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    GetParam().install(camera());
  }
  Camera& camera() { return engine->Service<Camera>(); }
  bool Ask(bool granted) {
    auto request = camera().RequestPermission();
    GetParam().answer(camera(), granted);
    EXPECT_FALSE(request->isDone());
    Frames(1);
    EXPECT_TRUE(request->isDone());
    return request->granted();
  }
  // One frame after the device filmed: which textures took it.
  std::vector<bool> Updated(const std::vector<CameraTexturePtr>& textures) {
    GetParam().film(camera());
    Frames(1);
    std::vector<bool> out;
    for (auto& t : textures) out.push_back(t->didUpdateThisFrame());
    return out;
  }
};

TEST_P(CameraDriverContract, PermissionIsTheUsersAnswerInTheNextFrame) {
  EXPECT_EQ(camera().permission(), CameraPermission::NotDetermined);
  EXPECT_FALSE(Ask(false));
  EXPECT_EQ(camera().permission(), CameraPermission::Denied);
  EXPECT_FALSE(camera().CreateTexture()->Play());
  EXPECT_TRUE(Ask(true));
  EXPECT_EQ(camera().permission(), CameraPermission::Granted);
  EXPECT_TRUE(camera().CreateTexture()->Play());
}

TEST_P(CameraDriverContract, FramesReachOnlyTheTexturesOfTheRunningDevice) {
  ASSERT_TRUE(Ask(true));
  const std::string first = camera().devices()[0].name, second = camera().devices()[1].name;
  auto a = camera().CreateTexture(first), b = camera().CreateTexture(first);
  auto c = camera().CreateTexture(second);
  ASSERT_TRUE(a->Play() && b->Play());
  EXPECT_EQ(Updated({a, b, c}), (std::vector<bool>{true, true, false}));
  EXPECT_EQ(a->pixels(), b->pixels());
  ASSERT_TRUE(c->Play());  // one device at a time: the first stops
  EXPECT_EQ(Updated({a, b, c}), (std::vector<bool>{false, false, true}));
  c->Stop();
  EXPECT_EQ(Updated({a, b, c}), (std::vector<bool>{false, false, false}));
  EXPECT_EQ(a->framesDelivered(), 1u);
  EXPECT_EQ(c->framesDelivered(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Drivers, CameraDriverContract, ::testing::ValuesIn(kDrivers),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sp
