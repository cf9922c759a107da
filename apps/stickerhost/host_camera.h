#pragma once
// stickerhost's own camera, for --camera-host: it lists two devices, answers the module's
// permission request, and while the module has a device started it pushes the picture it films
// as YUV 4:2:0 frames in the layout Android's camera gives (a Y plane, then V and U interleaved,
// rows padded), one before every frame of the module, as a sensor mounted at an angle sees it.
#include <stickerplay/module.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "output.h"

namespace sp::host {

class HostCamera {
 public:
  HostCamera(stickerplay::Module& module, Output& output);
  // Hands the module back its virtual camera, so no callback reaches a camera that is gone.
  ~HostCamera();
  HostCamera(const HostCamera&) = delete;
  HostCamera& operator=(const HostCamera&) = delete;

  // JPEG only. False, keeping what it filmed so far, when the file does not decode.
  bool SetPicture(const std::string& path);
  void SetPermission(bool granted) { granted_ = granted; }
  // The sensor's mounting from now on: its frames are the picture turned so that `rotation`
  // degrees clockwise stand them upright, and mirror images when `mirrored`.
  void SetSensor(int rotation, bool mirrored);
  // As most phones mount them: the back sensor at 90 degrees, the front one at 270 and
  // mirrored (a camera layer that mirrors the selfie view), each applied when that device starts,
  // unless the script set the mounting itself.
  void ActAsPhone() { phone_ = true; }
  // Pushes the current picture when a device is started.
  void PushFrame();

 private:
  stickerplay::Module& module_;
  Output& output_;
  bool granted_ = true;
  std::optional<std::string> running_;
  int64_t frames_ = 0;
  void Mount(int rotation, bool mirrored);
  void MakeFrame();

  bool phone_ = false;
  bool mountedByScript_ = false;
  int rotation_ = 0;
  bool mirrored_ = false;
  int pictureWidth_ = 0, pictureHeight_ = 0;
  std::vector<uint8_t> picture_;  // RGBA, upright
  int width_ = 0, height_ = 0, yStride_ = 0, vuStride_ = 0;
  std::vector<uint8_t> y_, vu_;
};

}  // namespace sp::host
