#pragma once
// The host's cameras: permission requests, start and stop go to the host, which answers and
// pushes its frames (RGBA or YUV 4:2:0) from its own threads.
#include "engine/camera/camera_driver.h"

namespace sp {

class HostCameraDriver final : public CameraDriver {
 public:
  explicit HostCameraDriver(CameraHost host) : host_(std::move(host)) {}

  void RequestPermission() override;
  void Start(const std::string& device, int width, int height, int fps) override;
  void Stop(const std::string& device) override;
  // The requested size, as far as a pushed frame may be.
  CameraMode FirstFrameSize(int width, int height) override;
  // Frames and answers arrive on the host's threads, not here.
  void Pump() override {}

 private:
  CameraHost host_;
};

}  // namespace sp
