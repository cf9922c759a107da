/*
 * Drives WebcamTextureHandler with a virtual camera and checks which device it picks, how it shows
 * the picture, what its snapshots hold, how it turns its parent and that it stops with its object.
 * The fixture builds the view and loads the scene without running a frame; tests then step frames
 * to let the permission answer and the pictures arrive. Derived fixtures set devices or the
 * permission answer in BeforeLoad. A snapshot passes from the camera texture into data and
 * dataTexture and comes back as JPEG.
 */
#include "scanner/webcam_texture_handler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "engine/camera/virtual_camera_driver.h"
#include "engine/core/engine.h"
#include "engine/picture/image.h"
#include "engine/ui/ui_builder.h"
#include "support/engine_fixture.h"

namespace sp {
namespace {

using testing::EngineTest;

// A PNG of w x h in one colour.
std::vector<uint8_t> Plain(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
  // Filling with 255 makes the alpha opaque, since the loop sets red, green and blue alone. The
  // size_t cast keeps the byte count from overflowing int.
  Bitmap img{w, h, std::vector<uint8_t>(size_t(w) * h * 4, 255)};
  for (size_t i = 0; i < img.rgba.size(); i += 4)
    img.rgba[i] = r, img.rgba[i + 1] = g, img.rgba[i + 2] = b;
  return EncodePng(img);
}

// The camera view as the scanner scene has it: a raw image with an aspect-ratio fitter inside
// the rectangle that turns with the camera.
class WebcamTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // Runs once the engine exists but before the scene loads, so a derived fixture's camera
    // settings are there when the handler starts.
    BeforeLoad();
    engine->scenes().Register("Camera", [this](Scene& s) {
      GameObject& canvas = MakeCanvas(s, "Canvas");
      GameObject& frame = MakeRectObject(canvas, "CameraFrame", FullRect());
      GameObject& view = MakeRawImage(frame, "View", FullRect()).gameObject();
      fitter = &view.AddComponent<AspectRatioFitter>();
      handler = &view.AddComponent<WebcamTextureHandler>();
      handler->CameraMaterialAndroid = std::make_shared<Material>();
      // Kept for the tests; the handler is not given it and has to find its parent by itself.
      parent = frame.GetComponent<RectTransform>();
    });
    engine->scenes().LoadScene("Camera");
  }
  virtual void BeforeLoad() {}
  Camera& camera() { return engine->Service<Camera>(); }
  float ParentTurn() const {
    // Degrees about (0, 0, -1): clockwise on screen.
    const Quat q = parent->transform().localRotation;
    const float angle = glm::degrees(glm::angle(q));
    const Vec3 axis = glm::axis(q);
    // One turn can be stored about either axis direction: 90 degrees about -Z is returned as it
    // is, while 270 about +Z gives 360 - 270 = 90. For no turn glm reports the +Z axis and angle
    // 0, and fmod brings the resulting 360 back to 0.
    return axis.z > 0 ? std::fmod(360.0f - angle, 360.0f) : angle;
  }

  WebcamTextureHandler* handler = nullptr;
  AspectRatioFitter* fitter = nullptr;
  RectTransform* parent = nullptr;
};

TEST_F(WebcamTest, OpensTheBackCameraAndShowsItOnTheRawImage) {
  // Starting at -1 shows that a failed snapshot writes 0 to both sizes.
  std::int32_t w = -1, h = -1;
  EXPECT_FALSE(handler->GrabWebCamImage(w, h)) << "nothing before the permission is answered";
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
  Frames(3);
  ASSERT_TRUE(handler->webcamTexture);
  EXPECT_EQ(handler->webcamTexture->deviceName(), "Virtual back camera");
  EXPECT_TRUE(handler->webcamTexture->isPlaying());
  EXPECT_EQ(handler->webcamTexture->requestedWidth(), 640);
  EXPECT_EQ(handler->webcamTexture->requestedHeight(), 480);
  EXPECT_EQ(handler->gameObject().GetComponent<RawImage>()->texture, handler->webcamTexture);
  EXPECT_EQ(handler->CameraMaterialAndroid->mainTexture, handler->webcamTexture);
  EXPECT_FLOAT_EQ(fitter->aspectRatio, 4.0f / 3.0f);
  EXPECT_EQ(handler->mParentRect.get(), parent);
  EXPECT_FALSE(Logged("GrabWebCamImage")) << "the early snapshot logs nothing";
  EXPECT_TRUE(errors.empty());
}

TEST_F(WebcamTest, SnapshotIsTheFrameAsJpeg) {
  ASSERT_TRUE(camera().virtualCamera().SetPicture(Plain(800, 600, 200, 40, 40)));
  Frames(3);
  std::int32_t w = 0, h = 0;
  auto jpeg = handler->GrabWebCamImage(w, h);
  ASSERT_TRUE(jpeg);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
  EXPECT_TRUE(Logged("GrabWebCamImage: 640x480"));
  auto decoded = DecodeImage(*jpeg);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->width, 640);
  EXPECT_EQ(decoded->height, 480);
  // Four bytes per pixel, row by row: row 240, column 320 starts at byte (240 * 640 + 320) * 4 =
  // 615680. The tolerance below allows for JPEG loss.
  const uint8_t* centre = &decoded->rgba[(size_t(240) * 640 + 320) * 4];
  EXPECT_NEAR(centre[0], 200, 8);
  EXPECT_NEAR(centre[1], 40, 8);
  EXPECT_NEAR(centre[2], 40, 8);
  ASSERT_TRUE(handler->data);
  // The raw pixels are compared exactly, as they never pass through JPEG; no frame has run since
  // the snapshot, so the texture still holds the same picture.
  EXPECT_TRUE(*handler->data == handler->webcamTexture->pixels());
  EXPECT_TRUE(handler->dataTexture->pixels() == *handler->data);
}

TEST_F(WebcamTest, FrameSizeChangeAfterTheFirstSnapshotGivesSnapshotsOfTheNewSize) {
  ASSERT_TRUE(camera().virtualCamera().SetPicture(Plain(800, 600, 10, 10, 10)));
  Frames(3);
  std::int32_t w = 0, h = 0;
  ASSERT_TRUE(handler->GrabWebCamImage(w, h));
  ASSERT_EQ(w, 640);
  // A copy, because the next frame replaces the texture's pixels.
  const std::vector<uint8_t> first = handler->webcamTexture->pixels();

  // A wide picture makes the camera switch to 1280 x 720 frames.
  ASSERT_TRUE(camera().virtualCamera().SetPicture(Plain(1600, 900, 10, 200, 10)));
  Frames(1);
  EXPECT_EQ(handler->cameraWidth, 1280);
  EXPECT_EQ(handler->cameraHeight, 720);
  EXPECT_FLOAT_EQ(fitter->aspectRatio, 1280.0f / 720.0f);
  // The snapshot still holds the frame it was taken of, not the camera's new one.
  ASSERT_TRUE(handler->data);
  EXPECT_TRUE(*handler->data == first);
  EXPECT_EQ(handler->dataTexture->width(), 640);
  EXPECT_TRUE(handler->dataTexture->pixels() == first);
  auto jpeg = handler->GrabWebCamImage(w, h);
  ASSERT_TRUE(jpeg);
  EXPECT_EQ(w, 1280);
  EXPECT_EQ(h, 720);
  auto decoded = DecodeImage(*jpeg);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->width, 1280);
  EXPECT_EQ(decoded->height, 720);
  // Reads the green byte at column 1270, row 700, offset 3589081. A buffer left at 640 x 480 would
  // hold just 1228800 bytes, so this corner shows that the snapshot's buffers grew with the frame.
  EXPECT_NEAR(decoded->rgba[(size_t(700) * 1280 + 1270) * 4 + 1], 200, 8) << "the last corner too";
  EXPECT_TRUE(*handler->data == handler->webcamTexture->pixels());
  EXPECT_EQ(handler->dataTexture->height(), 720);
  EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(WebcamTest, ParentRectangleTurnsWithTheCamera) {
  camera().virtualCamera().SetVideoRotationAngle(90);
  Frames(3);
  EXPECT_EQ(handler->mCurrentVideoAngle, 90);
  EXPECT_NEAR(ParentTurn(), 90, 1e-3);
  const Vec3 right = parent->transform().localRotation * Vec3{1, 0, 0};
  EXPECT_NEAR(right.y, -1, 1e-5) << "a turn about (0, 0, -1) takes +X to -Y";

  camera().virtualCamera().SetVideoRotationAngle(270);
  Frames(1);
  // The angle replaces the earlier one; adding 270 to 90 would bring the parent back to no turn.
  EXPECT_EQ(handler->mCurrentVideoAngle, 270);
  EXPECT_NEAR(ParentTurn(), 270, 1e-3);
}

TEST_F(WebcamTest, DestroyingTheViewStopsTheCamera) {
  Frames(3);
  // Held in a local, because the handler is gone after Destroy and cannot be asked for its
  // texture.
  CameraTexturePtr texture = handler->webcamTexture;
  ASSERT_TRUE(texture && texture->isPlaying());
  engine->Destroy(handler->gameObject());
  EXPECT_FALSE(texture->isPlaying());
}

struct DeviceCase {
  const char* name;
  std::vector<CameraDevice> devices;
  std::optional<std::string> chosen;
};

class BestCamera : public WebcamTest, public ::testing::WithParamInterface<DeviceCase> {
 protected:
  void BeforeLoad() override { camera().SetDevices(GetParam().devices); }
};

TEST_P(BestCamera, PrefersTheFirstBackCamera) {
  EXPECT_EQ(handler->FindBestCamera(), GetParam().chosen);
  Frames(3);
  if (GetParam().chosen) {
    ASSERT_TRUE(handler->webcamTexture);
    EXPECT_EQ(handler->webcamTexture->deviceName(), *GetParam().chosen);
  } else {
    EXPECT_FALSE(handler->webcamTexture);
    // Exactly one error after three frames: the handler must not repeat it on each frame.
    EXPECT_EQ(ErrorsContaining("WebcamTextureHandler: No Camera found"), 1);
  }
}

// The flag marks a front camera. Among several back cameras the list order decides, hence "wide"
// before "tele", and a front camera is taken when there is no other.
INSTANTIATE_TEST_SUITE_P(
    Scanner, BestCamera,
    ::testing::Values(DeviceCase{"BackThenFront", {{"back", false}, {"front", true}}, "back"},
                      DeviceCase{"FrontThenBack", {{"front", true}, {"back", false}}, "back"},
                      DeviceCase{
                          "TwoBacks", {{"front", true}, {"wide", false}, {"tele", false}}, "wide"},
                      DeviceCase{"OnlyFront", {{"selfie", true}}, "selfie"},
                      DeviceCase{"None", {}, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

class DeniedCamera : public WebcamTest {
 protected:
  void BeforeLoad() override { camera().virtualCamera().SetPermissionAnswer(false); }
};

TEST_F(DeniedCamera, StaysWithoutCameraAndSilent) {
  Frames(5);
  EXPECT_FALSE(handler->webcamTexture);
  std::int32_t w = 5, h = 5;
  EXPECT_FALSE(handler->GrabWebCamImage(w, h));
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
  // A refused permission is not reported as an error, unlike an empty device list, which logs one.
  EXPECT_TRUE(errors.empty());
  EXPECT_FALSE(Logged("WebcamTextureHandler"));
}

}  // namespace
}  // namespace sp
