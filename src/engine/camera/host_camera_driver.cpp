/*
 * Forwards each request to the matching host callback and skips a callback left empty.
 */
#include "engine/camera/host_camera_driver.h"

#include <algorithm>

namespace sp {

void HostCameraDriver::RequestPermission() {
  if (host_.requestPermission) host_.requestPermission();
}

void HostCameraDriver::Start(const std::string& device, int width, int height, int fps) {
  if (host_.start) host_.start(device, width, height, fps);
}

void HostCameraDriver::Stop(const std::string& device) {
  if (host_.stop) host_.stop(device);
}

// Caps each side on its own, so 5000 x 3000 gives 4096 x 3000.
CameraMode HostCameraDriver::FirstFrameSize(int width, int height) {
  return {std::min(width, kMaxCameraFrameSide), std::min(height, kMaxCameraFrameSide)};
}

}  // namespace sp
