#pragma once
// Where the camera's frames come from. The camera service keeps the devices, the permission, the
// textures and the newest frame; its driver is asked for permission and told which device to
// start and stop, and it answers through Camera::AnswerPermission and delivers through
// Camera::PushFrame, the doors the host uses, so every frame and answer comes in one way.
//
// Two drivers, side by side: the host's cameras (HostCameraDriver) and the virtual camera that
// films a picture (VirtualCameraDriver), the stand-in when the host brings none.
#include <string>

#include "engine/camera/camera.h"
#include "engine/core/object.h"

namespace sp {

// Called on the main thread.
class CameraDriver {
 public:
  virtual ~CameraDriver() = default;

  // Show the system's question; the answer comes back through Camera::AnswerPermission.
  virtual void RequestPermission() = 0;
  // Open the device and deliver its frames; the size and rate are wishes, the frames say what
  // came. One device runs at a time: the service stops one before it starts another.
  virtual void Start(const std::string& device, int width, int height, int fps) = 0;
  virtual void Stop(const std::string& device) = 0;
  // The size of a texture asked for at this size, until its first frame says otherwise.
  virtual CameraMode FirstFrameSize(int width, int height) = 0;
  // Once a frame, in the input phase, before the newest frame goes to the textures.
  virtual void Pump() = 0;
  // Seconds of game time until Pump has something to do (Engine::NextFrameIn); a driver whose
  // frames and answers come from the host's threads wakes the engine with each instead.
  virtual double NextFrameIn() const { return Component::kNoFrame; }
};

}  // namespace sp
