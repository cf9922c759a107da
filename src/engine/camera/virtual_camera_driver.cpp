/*
 * Turns a still picture into timed camera frames. Pump runs once a frame: it first hands over a
 * waiting permission answer, then films if a frame is due. Filming picks a mode, takes the picture
 * cut to that mode from a cache, adds noise to a copy if asked, and pushes the result through the
 * camera. The picture and its generation number are shared between threads under a mutex; the
 * modes, cache and timing have no lock and belong to the main thread.
 */
#include "engine/camera/virtual_camera_driver.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>

#include <libyuv/planar_functions.h>

#include "engine/base/files.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/picture/image.h"

namespace sp {
namespace {

constexpr int kMaxModeSide = 4096;
constexpr uint8_t kEmptySceneGrey = 128;
constexpr double kTimeSlack = 1e-6;  // frame times are sums of float steps

std::vector<CameraMode> DefaultModes() {
  return {{320, 240}, {640, 480}, {1280, 720}, {1920, 1080}};
}

// The picture scaled to cover the frame, centred, the overhang cut off.
Bitmap Fill(const Bitmap& picture, CameraMode mode) {
  // The larger ratio makes the scaled picture cover both sides. A 1000 x 1000 picture for 640 x
  // 480 has scale 0.64, so the crop is 1000 x 750, starting at row 125. The clamps keep the crop
  // at least one pixel wide and high, and inside the picture despite rounding.
  double scale = std::max(double(mode.width) / picture.width, double(mode.height) / picture.height);
  int cropW = std::clamp(int(std::lround(mode.width / scale)), 1, picture.width);
  int cropH = std::clamp(int(std::lround(mode.height / scale)), 1, picture.height);
  int x0 = (picture.width - cropW) / 2;
  int y0 = (picture.height - cropH) / 2;
  // Not libyuv's scaler: its filters (in Debian's 2023 snapshot) darken every channel by about
  // one percent, 255 becoming 253, which the scanner's pictures should not suffer.
  Bitmap crop{cropW, cropH, std::vector<uint8_t>(size_t(cropW) * size_t(cropH) * 4)};
  libyuv::ARGBCopy(picture.rgba.data() + (size_t(y0) * picture.width + x0) * 4, picture.width * 4,
                   crop.rgba.data(), cropW * 4, cropW, cropH);
  if (cropW == mode.width && cropH == mode.height) return crop;
  return ResizeBilinear(crop, mode.width, mode.height);
}

// Shape first, then size, both compared on a log scale so that double and half weigh the same.
CameraMode ChooseMode(const std::vector<CameraMode>& modes, int reqW, int reqH,
                      const Bitmap* picture) {
  // Without a picture, the requested shape is the target. The sizes must be positive, since they
  // are divided and go into logarithms.
  double target = picture ? double(picture->width) / picture->height : double(reqW) / reqH;
  auto shapeDiff = [&](const CameraMode& m) {
    return std::abs(std::log(double(m.width) / m.height / target));
  };
  auto sizeDiff = [&](const CameraMode& m) {
    return std::abs(std::log(double(m.width) * m.height / (double(reqW) * reqH)));
  };
  double bestShape = shapeDiff(modes.front());
  for (auto& m : modes) bestShape = std::min(bestShape, shapeDiff(m));
  const CameraMode* best = nullptr;
  for (auto& m : modes) {
    // The tolerance, about two percent of the aspect ratio, lets modes of nearly equal shape
    // compete on size. For a 16:9 picture and a 640 x 480 request, the default 4:3 modes drop out
    // here; 1280 x 720 has 3 times the requested area and 1920 x 1080 has 6.75 times, so 1280 x
    // 720 wins. On a tie the earlier mode stays.
    if (shapeDiff(m) > bestShape + 0.02) continue;
    if (!best || sizeDiff(m) < sizeDiff(*best)) best = &m;
  }
  return *best;
}

// An xorshift step that updates the state in place. A state of zero would stay zero for ever, so
// callers must start from another value.
uint32_t NextRandom(uint32_t& s) {
  s ^= s << 13;
  s ^= s >> 17;
  s ^= s << 5;
  return s;
}

void AddNoise(std::vector<uint8_t>& rgba, int amplitude, uint32_t seed) {
  uint32_t s = seed ? seed : 0x9E3779B9u;
  uint32_t span = uint32_t(2 * amplitude + 1);
  // One draw per pixel: ten bits for each colour channel, mapped onto the span by multiply-shift.
  for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
    uint32_t r = NextRandom(s);
    for (int c = 0; c < 3; ++c) {  // alpha stays opaque
      // With amplitude 10 the span is 21: a draw of 0 gives -10, and 1023 gives 1023 * 21 >> 10 =
      // 20, so +10.
      int offset = int((((r >> (10 * c)) & 0x3FF) * span) >> 10) - amplitude;
      rgba[i + c] = uint8_t(std::clamp(rgba[i + c] + offset, 0, 255));
    }
  }
}

}  // namespace

VirtualCameraDriver::VirtualCameraDriver(Camera& camera, const Engine& engine)
    : camera_(camera), engine_(engine), modes_(DefaultModes()) {}

std::vector<CameraDevice> VirtualCameraDriver::Devices() {
  return {{"Virtual back camera", false}, {"Virtual front camera", true}};
}

bool VirtualCameraDriver::SetPicture(std::span<const uint8_t> encoded) {
  std::optional<Bitmap> image = DecodeImage(encoded);
  if (!image || image->width < 1 || image->height < 1) {
    LogError("Camera: the picture does not decode");
    return false;
  }
  SetPicture(std::make_shared<const Bitmap>(std::move(*image)));
  return true;
}

bool VirtualCameraDriver::SetPicture(const std::string& path) {
  std::optional<std::vector<uint8_t>> bytes = ReadBinaryFile(path);
  if (!bytes) {
    LogError("Camera: cannot read " + path);
    return false;
  }
  return SetPicture(std::span<const uint8_t>(*bytes));
}

void VirtualCameraDriver::ClearPicture() {
  SetPicture(std::shared_ptr<const Bitmap>());
}

// The generation changes together with the picture under the lock, which tells FrameFor that its
// cached frames are out of date.
void VirtualCameraDriver::SetPicture(std::shared_ptr<const Bitmap> picture) {
  std::lock_guard lock(pictureMutex_);
  picture_ = std::move(picture);
  ++pictureGeneration_;
}

std::pair<std::shared_ptr<const Bitmap>, uint64_t> VirtualCameraDriver::CurrentPicture() {
  std::lock_guard lock(pictureMutex_);
  return {picture_, pictureGeneration_};
}

void VirtualCameraDriver::SetModes(std::vector<CameraMode> modes) {
  // Every check comes before the assignment, so a throw leaves the old modes in place. ChooseMode
  // relies on the list not being empty.
  if (modes.empty()) throw std::invalid_argument("Camera: no modes");
  for (auto& m : modes)
    if (m.width < 1 || m.height < 1 || m.width > kMaxModeSide || m.height > kMaxModeSide)
      throw std::invalid_argument("Camera: bad mode " + std::to_string(m.width) + "x" +
                                  std::to_string(m.height));
  modes_ = std::move(modes);
  cache_.clear();
  // Picture generations start at 1, so 0 matches none of them.
  cacheGeneration_ = 0;
}

void VirtualCameraDriver::SetVideoRotationAngle(int degrees) {
  // Brings the angle into 0..359, negative ones too: -90 becomes 270.
  rotation_ = ((degrees % 360) + 360) % 360;
}

void VirtualCameraDriver::SetNoise(int amplitude, uint32_t seed) {
  noise_ = std::clamp(amplitude, 0, 255);
  noiseSeed_ = seed;
}

void VirtualCameraDriver::Start(const std::string&, int width, int height, int fps) {
  running_ = true;
  runWidth_ = width;
  runHeight_ = height;
  runFps_ = fps;
  // The first frame is due at once, in the next Pump.
  nextFrameAt_ = engine_.time();
  // The count feeds the noise seed, so each start repeats the same noise sequence.
  framesFilmed_ = 0;
}

CameraMode VirtualCameraDriver::FirstFrameSize(int width, int height) {
  auto [picture, generation] = CurrentPicture();
  return ChooseMode(modes_, width, height, picture.get());
}

void VirtualCameraDriver::Pump() {
  // The flag is cleared before the call, so a request made during it would wait for the next Pump.
  if (std::exchange(asked_, false)) camera_.AnswerPermission(answer_);
  double now = engine_.time();
  if (running_ && now + kTimeSlack >= nextFrameAt_) Film(now);
}

double VirtualCameraDriver::NextFrameIn() const {
  if (asked_) return 0;
  // Takes off the same slack that Pump allows, so the two agree on when a frame is due.
  return running_ ? std::max(0.0, nextFrameAt_ - kTimeSlack - engine_.time()) : Component::kNoFrame;
}

// The returned frame is owned by the cache and stays valid until the cache is cleared.
const Bitmap& VirtualCameraDriver::FrameFor(const std::shared_ptr<const Bitmap>& picture,
                                            uint64_t generation, CameraMode mode) {
  if (generation != cacheGeneration_) {
    cache_.clear();
    cacheGeneration_ = generation;
  }
  for (auto& [m, frame] : cache_)
    if (m == mode) return *frame;
  std::shared_ptr<const Bitmap> frame;
  if (picture) {
    frame = std::make_shared<const Bitmap>(Fill(*picture, mode));
  } else {
    Bitmap grey{
        mode.width, mode.height,
        std::vector<uint8_t>(size_t(mode.width) * size_t(mode.height) * 4, kEmptySceneGrey)};
    // The fill above also set alpha to grey; this makes the frame opaque again.
    for (size_t i = 3; i < grey.rgba.size(); i += 4) grey.rgba[i] = 255;
    frame = std::make_shared<const Bitmap>(std::move(grey));
  }
  cache_.emplace_back(mode, frame);
  return *cache_.back().second;
}

// Through the same door as the host's frames.
void VirtualCameraDriver::Film(double now) {
  auto [picture, generation] = CurrentPicture();
  CameraMode mode = ChooseMode(modes_, runWidth_, runHeight_, picture.get());
  const Bitmap& frame = FrameFor(picture, generation, mode);
  CameraFrameRgba push{frame.width,     frame.height, frame.rgba.data(),
                       frame.width * 4, rotation_,    int64_t(std::llround(now * 1e9))};
  std::vector<uint8_t> noisy;
  if (noise_ > 0) {
    noisy = frame.rgba;
    // Mixing in the frame count gives each frame its own pattern; frame 0 uses the seed as it is.
    AddNoise(noisy, noise_, noiseSeed_ ^ uint32_t(framesFilmed_ * 0x9E3779B9u));
    push.rgba = noisy.data();
  }
  camera_.PushFrame(push);
  ++framesFilmed_;
  double period = 1.0 / runFps_;
  // Counting from the planned time keeps the rate steady when a Pump comes late. At 10 frames a
  // second, a frame due at 1.00 but filmed at 1.05 is followed by one at 1.10. Filmed at 1.25, the
  // next would already be past, so it moves to 1.35 and the missed frames are dropped.
  nextFrameAt_ += period;
  if (nextFrameAt_ <= now + kTimeSlack) nextFrameAt_ = now + period;
}

}  // namespace sp
