#pragma once
// The virtual camera: the stand-in driver when the host brings no cameras. It films a picture
// (SetPicture), the way the host simulator's "camera FILE" command feeds it. Like a real sensor it
// delivers frames of one of its fixed modes, never the picture's own size: it takes the mode whose
// shape is closest to the picture's and, of those, the one closest to the requested size, then
// scales the picture to fill that frame and crops what sticks out. So a 640 x 480 request gives
// 640 x 480 frames of a 4:3 picture, and 1280 x 720 frames once a 16:9 picture is shown. It films
// in the input phase of a frame, at the started rate in game time, and answers a permission
// request in the next input phase with the answer set for the user.
// Main thread only, except SetPicture and ClearPicture (any thread).
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/camera/camera_driver.h"

namespace sp {

class Engine;
struct Bitmap;

class VirtualCameraDriver final : public CameraDriver {
 public:
  // Films through the camera's door, at the engine's game time.
  VirtualCameraDriver(Camera& camera, const Engine& engine);

  // A back camera, then a front one.
  static std::vector<CameraDevice> Devices();

  // PNG or JPEG. False, keeping the picture shown so far, when the data does not decode.
  bool SetPicture(std::span<const uint8_t> encoded);
  bool SetPicture(const std::string& path);
  // Back to the empty scene: a mid-grey frame.
  void ClearPicture();
  // What the user answers to later requests; granted until set. The host simulator sets it.
  void SetPermissionAnswer(bool granted) { answer_ = granted; }
  // The modes the device can deliver; the default is 320 x 240, 640 x 480, 1280 x 720 and
  // 1920 x 1080. Throws std::invalid_argument for an empty list or a side outside 1..4096.
  void SetModes(std::vector<CameraMode> modes);
  const std::vector<CameraMode>& modes() const { return modes_; }
  // The angle that textures report from their next frame on.
  void SetVideoRotationAngle(int degrees);
  // Uniform noise of up to +/- amplitude per colour channel, new in every frame; 0 (the default)
  // turns it off. The pattern follows from the seed, so runs repeat.
  void SetNoise(int amplitude, uint32_t seed = 1);

  void RequestPermission() override { asked_ = true; }
  void Start(const std::string& device, int width, int height, int fps) override;
  void Stop(const std::string&) override { running_ = false; }
  double NextFrameIn() const override;
  // The mode the current picture would be filmed in.
  CameraMode FirstFrameSize(int width, int height) override;
  void Pump() override;

 private:
  void SetPicture(std::shared_ptr<const Bitmap> picture);
  std::pair<std::shared_ptr<const Bitmap>, uint64_t> CurrentPicture();
  const Bitmap& FrameFor(const std::shared_ptr<const Bitmap>& picture, uint64_t generation,
                         CameraMode mode);
  void Film(double now);

  Camera& camera_;
  const Engine& engine_;
  bool answer_ = true;
  bool asked_ = false;  // a request waits for the answer
  std::vector<CameraMode> modes_;
  int rotation_ = 0;
  int noise_ = 0;
  uint32_t noiseSeed_ = 1;

  bool running_ = false;
  int runWidth_ = 0, runHeight_ = 0, runFps_ = 30;
  double nextFrameAt_ = 0;
  uint64_t framesFilmed_ = 0;

  // Written by the host from any thread.
  std::mutex pictureMutex_;
  std::shared_ptr<const Bitmap> picture_;
  uint64_t pictureGeneration_ = 1;

  // The filled frame of the current picture for each mode asked so far.
  uint64_t cacheGeneration_ = 0;
  std::vector<std::pair<CameraMode, std::shared_ptr<const Bitmap>>> cache_;
};

}  // namespace sp
