#pragma once
// Cameras: the device list, the permission to use them, and camera textures that deliver frames.
//
// This machine has no camera of its own: every device is a virtual one that films a picture
// (SetVirtualPicture), the way the host simulator's "camera FILE" command feeds it. Like a real
// sensor it delivers frames of one of its fixed modes, never the picture's own size: it takes the
// mode whose shape is closest to the picture's and, of those, the one closest to the requested
// size, then scales the picture to fill that frame and crops what sticks out. So a 640 x 480
// request gives 640 x 480 frames of a 4:3 picture, and 1280 x 720 frames once a 16:9 picture is
// shown: the delivered size may change while the camera runs.
//
// Frames are captured in the input phase of a frame, at the texture's frame rate in game time.
// Main thread only, except SetVirtualPicture*, which the host may call from any thread.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/core/routine.h"
#include "platform/picture/texture.h"

namespace sp {

class Engine;
struct CameraState;

struct CameraDevice {
  std::string name;
  bool isFrontFacing = false;
};

struct CameraMode {
  int width = 0, height = 0;
  friend bool operator==(const CameraMode&, const CameraMode&) = default;
};

enum class CameraPermission { NotDetermined, Granted, Denied };

// The user's answer to one request; it arrives in a later frame, as from a system dialog.
class PermissionRequest {
 public:
  bool isDone() const { return done_; }
  bool granted() const { return granted_; }

 private:
  friend struct CameraState;
  bool done_ = false;
  bool granted_ = false;
};

using PermissionRequestPtr = std::shared_ptr<PermissionRequest>;

// Resumes the routine once the answer is in. Throws std::invalid_argument for an empty request.
WaitUntil Await(PermissionRequestPtr request);

// A running camera's picture. The texture's pixels are the last frame as delivered (rows top to
// bottom, not turned or mirrored); before the first frame they are black, at the size the first
// frame will have.
class CameraTexture : public Texture {
 public:
  const std::string& deviceName() const { return deviceName_; }
  int requestedWidth() const { return requestedWidth_; }
  int requestedHeight() const { return requestedHeight_; }
  int requestedFPS() const { return requestedFps_; }

  // False, with an error logged, without the permission or when the device does not exist.
  bool Play();
  void Stop();
  bool isPlaying() const { return playing_; }
  // A new frame arrived in this frame's input phase.
  bool didUpdateThisFrame() const { return didUpdate_; }
  // Degrees clockwise the picture must turn to stand upright, as the device last reported.
  int videoRotationAngle() const { return rotation_; }
  // A copy of pixels(): RGBA, width() x height().
  std::vector<uint8_t> GetPixels32() const { return pixels(); }

  // Made by Camera::CreateTexture; public only for std::make_shared.
  CameraTexture(std::weak_ptr<CameraState> camera, std::string deviceName, int width, int height,
                int fps, CameraMode firstMode);

 private:
  friend struct CameraState;
  std::weak_ptr<CameraState> camera_;
  std::string deviceName_;
  int requestedWidth_, requestedHeight_, requestedFps_;
  bool playing_ = false;
  bool didUpdate_ = false;
  int rotation_ = 0;
  double nextFrameAt_ = 0;
  uint64_t pictureSeen_ = 0;  // generation of the picture the current frame shows
  uint64_t framesCaptured_ = 0;
};

using CameraTexturePtr = std::shared_ptr<CameraTexture>;

// The engine's cameras (a Service of the engine).
class Camera {
 public:
  explicit Camera(Engine& engine);
  ~Camera();
  Camera(const Camera&) = delete;
  Camera& operator=(const Camera&) = delete;

  // A back camera, then a front one, unless set otherwise.
  const std::vector<CameraDevice>& devices() const;
  void SetDevices(std::vector<CameraDevice> devices);

  // NotDetermined until a request has been answered; then the last answer.
  CameraPermission permission() const;
  // Answered in the input phase of the next frame.
  PermissionRequestPtr RequestPermission();
  // What the user answers to later requests; granted until set. The host simulator sets it.
  void SetPermissionAnswer(bool granted);

  // An empty name means the first device. Sizes and rate below 1 take 640 x 480 at 30 frames a
  // second; the rate is held to 1..120.
  CameraTexturePtr CreateTexture(const std::string& deviceName = {}, int requestedWidth = 640,
                                 int requestedHeight = 480, int requestedFps = 30);

  // --- the virtual device ---
  // PNG or JPEG. False, keeping the picture shown so far, when the data does not decode.
  bool SetVirtualPicture(std::span<const uint8_t> encoded);
  bool SetVirtualPicture(const std::string& path);
  // Back to the empty scene: a mid-grey frame.
  void ClearVirtualPicture();
  // The modes the device can deliver; the default is 320 x 240, 640 x 480, 1280 x 720 and
  // 1920 x 1080. Throws std::invalid_argument for an empty list or a side outside 1..4096.
  void SetModes(std::vector<CameraMode> modes);
  const std::vector<CameraMode>& modes() const;
  // The angle that textures report from their next frame on.
  void SetVideoRotationAngle(int degrees);
  // Uniform noise of up to +/- amplitude per colour channel, new in every frame; 0 (the default)
  // turns it off. The pattern follows from the seed, so runs repeat.
  void SetNoise(int amplitude, uint32_t seed = 1);

 private:
  std::shared_ptr<CameraState> state_;
};

}  // namespace sp
