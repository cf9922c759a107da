#pragma once
// Cameras: the device list, the permission to use them, and camera textures that deliver frames.
//
// Frames come from the camera's driver (camera_driver.h), one at a time, both through the same
// door (PushFrame):
// - the host's cameras (SetHost): the host lists its devices, answers permission requests, starts
//   and stops a device when asked and pushes its frames, RGBA or YUV 4:2:0, from its own thread;
// - otherwise the virtual camera (virtualCamera(), virtual_camera_driver.h), which films a
//   picture, as the host simulator's "camera FILE" command feeds it.
// One device runs at a time. Playing textures take the newest pushed frame in the input phase of
// a frame; a frame of another size changes the texture's size, as a camera whose mode changed.
// Main thread only, except AnswerPermission and PushFrame (any thread).
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/core/routine.h"
#include "engine/picture/texture.h"

namespace sp {

class Engine;
class VirtualCameraDriver;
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

// What the host's camera layer does for the module. Called on the main thread.
struct CameraHost {
  // Show the system's question; answer with Camera::AnswerPermission.
  std::function<void()> requestPermission;
  // Open the device and push its frames; the size and rate are wishes, the frames say what came.
  std::function<void(const std::string& device, int width, int height, int fps)> start;
  std::function<void(const std::string& device)> stop;
};

// One pushed frame; the pixels are copied before PushFrame returns. `rotation` is the degrees
// clockwise the picture must turn to stand upright; the timestamp is the host's, in nanoseconds.
// A mirrored frame is the scene seen in a mirror (left and right swapped as delivered, before the
// turn), as a front camera that mirrors gives it; the module shows and posts the scene itself.
struct CameraFrameRgba {
  int width = 0, height = 0;
  const uint8_t* rgba = nullptr;
  int rowStride = 0;  // bytes; at least width * 4
  int rotation = 0;
  int64_t timestampNs = 0;
  bool mirrored = false;
};

// YUV 4:2:0 in three planes, as Android's camera gives it: chroma planes of half the width and
// height (rounded up), `uvPixelStride` bytes from one chroma sample to the next (1 planar, 2 when
// U and V are interleaved).
struct CameraFrameYuv420 {
  int width = 0, height = 0;
  const uint8_t* y = nullptr;
  const uint8_t* u = nullptr;
  const uint8_t* v = nullptr;
  int yRowStride = 0, uvRowStride = 0, uvPixelStride = 1;
  int rotation = 0;
  int64_t timestampNs = 0;
  bool mirrored = false;
};

// Largest side of a pushed frame.
inline constexpr int kMaxCameraFrameSide = 4096;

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
  // The last frame is a mirror image: left and right swap back before the turn.
  bool isMirrored() const { return mirrored_; }
  // A copy of pixels(): RGBA, width() x height().
  std::vector<uint8_t> GetPixels32() const { return pixels(); }
  // The last frame as the scene stands: mirrored back when isMirrored(), then turned by
  // videoRotationAngle(); `width` and `height` receive its size (swapped for 90 and 270 degrees).
  std::vector<uint8_t> GetUprightPixels32(int& width, int& height) const;
  // The host's timestamp of the last frame, in nanoseconds (the virtual camera's: game time).
  int64_t timestampNs() const { return timestampNs_; }
  // Frames delivered since Play.
  uint64_t framesDelivered() const { return framesDelivered_; }
  bool renewsEveryFrame() const override { return true; }

  // Made by Camera::CreateTexture; public only for std::make_shared.
  CameraTexture(std::weak_ptr<CameraState> camera, std::string deviceName, int width, int height,
                int fps, CameraMode firstMode);
  ~CameraTexture() override;

 private:
  friend struct CameraState;
  std::weak_ptr<CameraState> camera_;
  std::string deviceName_;
  int requestedWidth_, requestedHeight_, requestedFps_;
  bool playing_ = false;
  bool didUpdate_ = false;
  int rotation_ = 0;
  bool mirrored_ = false;
  int64_t timestampNs_ = 0;
  uint64_t frameSeen_ = 0;  // serial of the pushed frame shown
  uint64_t framesDelivered_ = 0;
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
  // Answered in the input phase of a later frame, by the user through the driver.
  PermissionRequestPtr RequestPermission();

  // The app's page in the system settings, where a refused camera can be allowed: the host's to
  // open (nothing happens without a handler).
  void SetSettingsHandler(std::function<void()> handler) { settings_ = std::move(handler); }
  void OpenSettings();

  // --- the driver ---
  // From now on the host's: permission requests, start and stop go to it; list its devices with
  // SetDevices. A running camera is stopped first.
  void SetHost(CameraHost host);
  // Back to the virtual camera (and its two devices).
  void ClearHost();
  // The stand-in's settings: its picture, modes, rotation, noise and the user's answer. Kept while
  // the host's cameras are in use, for when they go.
  VirtualCameraDriver& virtualCamera();

  // --- the doors of every driver ---
  // The user's answer, from any thread; pending requests learn it in the input phase of the next
  // frame.
  void AnswerPermission(bool granted);
  // A frame of the running device, from any thread. False, with an error logged, for a size
  // outside 1..kMaxCameraFrameSide, a missing plane or a stride too small for the width.
  bool PushFrame(const CameraFrameRgba& frame);
  bool PushFrame(const CameraFrameYuv420& frame);

  // An empty name means the first device. Sizes and rate below 1 take 640 x 480 at 30 frames a
  // second; the rate is held to 1..120.
  CameraTexturePtr CreateTexture(const std::string& deviceName = {}, int requestedWidth = 640,
                                 int requestedHeight = 480, int requestedFps = 30);

 private:
  std::shared_ptr<CameraState> state_;
  std::function<void()> settings_;
};

}  // namespace sp
