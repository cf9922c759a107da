/*
 * Turns one still picture into the NV21 frames that a tilted, possibly mirrored phone sensor would
 * deliver, and feeds them to the module. The constructor registers callbacks through which the
 * module asks for permission and starts or stops a device; the start callback marks a device as
 * running, and PushFrame sends nothing without one. The costly conversion happens in MakeFrame
 * when the picture or the mounting changes, so PushFrame just describes buffers that are already
 * filled.
 */
#include "host_camera.h"

#include <libyuv/convert_from_argb.h>
#include <libyuv/planar_functions.h>
#include <libyuv/rotate_argb.h>
#include <turbojpeg.h>

#include <fstream>
#include <iterator>
#include <memory>

namespace sp::host {
namespace {

// Android pads camera rows; so does this camera, so the module's strides are put to work.
constexpr int kRowPadding = 48;
constexpr double kFrameSeconds = 1.0 / 30;
constexpr char kBack[] = "Host back camera";
constexpr char kFront[] = "Host front camera";

}  // namespace

HostCamera::HostCamera(stickerplay::Module& module, Output& output)
    : module_(module), output_(output) {
  stickerplay::CameraHost host;
  host.requestPermission = [this] {
    output_.Line("camera", granted_ ? "permission granted" : "permission denied");
    module_.AnswerCameraPermission(granted_);
  };
  host.start = [this](const std::string& device, int width, int height, int fps) {
    output_.Line("camera", "start " + device + " " + std::to_string(width) + "x" +
                               std::to_string(height) + " " + std::to_string(fps) + " fps");
    running_ = device;
    // A mounting set by the script wins; otherwise the phone profile remounts at each start,
    // because the two devices sit at different angles.
    if (phone_ && !mountedByScript_) Mount(device == kFront ? 270 : 90, device == kFront);
  };
  host.stop = [this](const std::string& device) {
    output_.Line("camera", "stop " + device);
    running_.reset();
  };
  module_.SetCameraHost({{kBack, false}, {kFront, true}}, std::move(host));
}

HostCamera::~HostCamera() {
  module_.ClearCameraHost();
}

bool HostCamera::SetPicture(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
  // The handle is freed on every return path. A null one is caught by the check below, before it
  // is used.
  std::unique_ptr<void, int (*)(tjhandle)> tj(tjInitDecompress(), tjDestroy);
  int w = 0, h = 0, subsampling = 0, colorspace = 0;
  if (!tj || bytes.empty() ||
      tjDecompressHeader3(tj.get(), bytes.data(), bytes.size(), &w, &h, &subsampling,
                          &colorspace) != 0 ||
      w < 2 || h < 2)
    return false;
  std::vector<uint8_t> rgba(size_t(w) * size_t(h) * 4);
  if (tjDecompress2(tj.get(), bytes.data(), bytes.size(), rgba.data(), w, 0, h, TJPF_RGBA, 0) != 0)
    return false;
  // Members change only from here on, after both decoding steps succeeded.
  pictureWidth_ = w;
  pictureHeight_ = h;
  picture_ = std::move(rgba);
  MakeFrame();
  return true;
}

void HostCamera::SetSensor(int rotation, bool mirrored) {
  mountedByScript_ = true;
  Mount(rotation, mirrored);
}

void HostCamera::Mount(int rotation, bool mirrored) {
  rotation_ = rotation;
  mirrored_ = mirrored;
  module_.SetCameraMirrored(mirrored);
  // Without a picture there is nothing to convert yet; SetPicture builds the frame later from the
  // mounting stored here.
  if (!picture_.empty()) MakeFrame();
}

// What the sensor sees of the upright picture: turned back by its rotation, then mirrored.
void HostCamera::MakeFrame() {
  // A quarter turn swaps the sides. A 1080 x 1920 picture at rotation 90 is turned 270 degrees
  // clockwise into a 1920 x 1080 frame, and the receiver's 90 degrees complete the circle.
  const bool turned = rotation_ == 90 || rotation_ == 270;
  const int w = turned ? pictureHeight_ : pictureWidth_;
  const int h = turned ? pictureWidth_ : pictureHeight_;
  std::vector<uint8_t> sensor(picture_.size());
  libyuv::ARGBRotate(picture_.data(), pictureWidth_ * 4, sensor.data(), w * 4, pictureWidth_,
                     pictureHeight_, static_cast<libyuv::RotationMode>((360 - rotation_) % 360));
  if (mirrored_) {
    std::vector<uint8_t> mirror(sensor.size());
    libyuv::ARGBMirror(sensor.data(), w * 4, mirror.data(), w * 4, w, h);
    sensor.swap(mirror);
  }
  width_ = w;
  height_ = h;
  yStride_ = w + kRowPadding;
  // Each V, U pair covers two columns, so an odd width is rounded up: w = 5 gives 6 bytes plus 48
  // of padding, 54 in all.
  vuStride_ = (w + 1) / 2 * 2 + kRowPadding;
  y_.assign(size_t(yStride_) * size_t(h), 0);
  vu_.assign(size_t(vuStride_) * size_t((h + 1) / 2), 0);
  // libyuv's ABGR is R, G, B, A in memory.
  libyuv::ABGRToNV21(sensor.data(), w * 4, y_.data(), yStride_, vu_.data(), vuStride_, w, h);
}

void HostCamera::PushFrame() {
  if (!running_ || y_.empty()) return;
  stickerplay::CameraFrameYuv420 frame;
  frame.width = width_;
  frame.height = height_;
  frame.y = y_.data();
  frame.v = vu_.data();
  frame.u = vu_.data() + 1;
  frame.yRowStride = yStride_;
  frame.uvRowStride = vuStride_;
  frame.uvPixelStride = 2;
  frame.rotation = rotation_;
  // The time counts pushed frames at 30 a second, whatever the script's frame length: the third
  // push (count 2) is stamped 66,666,666 ns.
  frame.timestampNs = int64_t(double(frames_++) * kFrameSeconds * 1e9);
  module_.PushCameraFrameYuv420(frame);
}

}  // namespace sp::host
