#include "engine/camera/camera.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <stdexcept>

#include <libyuv/convert_argb.h>
#include <libyuv/planar_functions.h>
#include <libyuv/rotate_argb.h>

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
    if (shapeDiff(m) > bestShape + 0.02) continue;
    if (!best || sizeDiff(m) < sizeDiff(*best)) best = &m;
  }
  return *best;
}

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
      int offset = int((((r >> (10 * c)) & 0x3FF) * span) >> 10) - amplitude;
      rgba[i + c] = uint8_t(std::clamp(rgba[i + c] + offset, 0, 255));
    }
  }
}

}  // namespace

// The newest pushed frame, written by the host's camera thread, read in the input phase.
struct FrameSlot {
  std::mutex mutex;
  int width = 0, height = 0, rotation = 0;
  int64_t timestampNs = 0;
  uint64_t serial = 0;
  std::vector<uint8_t> rgba;
  std::vector<uint8_t> spare;  // the buffer the next push converts into

  // Converts outside the lock, so the main thread never waits for a conversion, and reuses the
  // buffer of the frame before last, so a steady stream does not allocate.
  template <class Convert>
  void Push(int w, int h, int rot, int64_t ts, Convert&& convert) {
    std::vector<uint8_t> buffer;
    {
      std::lock_guard lock(mutex);
      buffer.swap(spare);
    }
    buffer.resize(size_t(w) * size_t(h) * 4);
    convert(buffer.data());
    std::lock_guard lock(mutex);
    rgba.swap(buffer);
    spare.swap(buffer);
    width = w;
    height = h;
    // Sensors are mounted at right angles; anything else is rounded to the nearest one.
    rotation = ((int(std::lround(rot / 90.0)) * 90) % 360 + 360) % 360;
    timestampNs = ts;
    ++serial;
  }
};

struct CameraState {
  explicit CameraState(Engine& e) : engine(e) {}

  Engine& engine;
  std::vector<CameraDevice> devices = VirtualDevices();
  CameraPermission permission = CameraPermission::NotDetermined;
  bool answer = true;
  std::vector<PermissionRequestPtr> pendingRequests;
  std::vector<CameraMode> modes = DefaultModes();
  int rotation = 0;
  int noise = 0;
  uint32_t noiseSeed = 1;
  std::vector<std::weak_ptr<CameraTexture>> textures;

  std::optional<CameraHost> host;
  std::mutex answerMutex;
  std::optional<bool> hostAnswer;  // from the host, not yet handed to the requests

  // The device that runs, with the size and rate it was started at; empty when none runs.
  std::string running;
  int runWidth = 0, runHeight = 0, runFps = 30;
  double nextFrameAt = 0;  // the virtual camera's
  uint64_t framesFilmed = 0;

  FrameSlot slot;

  // Written by the host from any thread.
  std::mutex pictureMutex;
  std::shared_ptr<const Bitmap> picture;
  uint64_t pictureGeneration = 1;

  // The filled frame of the current picture for each mode asked so far.
  uint64_t cacheGeneration = 0;
  std::vector<std::pair<CameraMode, std::shared_ptr<const Bitmap>>> cache;

  static std::vector<CameraDevice> VirtualDevices() {
    return {{"Virtual back camera", false}, {"Virtual front camera", true}};
  }

  void SetPicture(std::shared_ptr<const Bitmap> p) {
    std::lock_guard lock(pictureMutex);
    picture = std::move(p);
    ++pictureGeneration;
  }
  std::pair<std::shared_ptr<const Bitmap>, uint64_t> CurrentPicture() {
    std::lock_guard lock(pictureMutex);
    return {picture, pictureGeneration};
  }

  const Bitmap& FrameFor(const std::shared_ptr<const Bitmap>& pic, uint64_t generation,
                         CameraMode mode) {
    if (generation != cacheGeneration) {
      cache.clear();
      cacheGeneration = generation;
    }
    for (auto& [m, frame] : cache)
      if (m == mode) return *frame;
    std::shared_ptr<const Bitmap> frame;
    if (pic) {
      frame = std::make_shared<const Bitmap>(Fill(*pic, mode));
    } else {
      Bitmap grey{
          mode.width, mode.height,
          std::vector<uint8_t>(size_t(mode.width) * size_t(mode.height) * 4, kEmptySceneGrey)};
      for (size_t i = 3; i < grey.rgba.size(); i += 4) grey.rgba[i] = 255;
      frame = std::make_shared<const Bitmap>(std::move(grey));
    }
    cache.emplace_back(mode, frame);
    return *cache.back().second;
  }

  bool IsRunning(const std::string& device) const {
    for (auto& weak : textures)
      if (auto t = weak.lock(); t && t->playing_ && t->deviceName_ == device) return true;
    return false;
  }

  void Start(const CameraTexture& t) {
    if (!running.empty() && running != t.deviceName_) StopDevice();
    if (running == t.deviceName_) return;
    running = t.deviceName_;
    runWidth = t.requestedWidth_;
    runHeight = t.requestedHeight_;
    runFps = t.requestedFps_;
    nextFrameAt = engine.time();
    framesFilmed = 0;
    if (host && host->start) host->start(running, runWidth, runHeight, runFps);
  }

  void StopDevice() {
    if (running.empty()) return;
    std::string device = std::exchange(running, {});
    if (host && host->stop) host->stop(device);
  }

  // The virtual camera films through the same door as the host's.
  void Film(double now) {
    auto [pic, generation] = CurrentPicture();
    CameraMode mode = ChooseMode(modes, runWidth, runHeight, pic.get());
    const Bitmap& frame = FrameFor(pic, generation, mode);
    CameraFrameRgba push{frame.width,     frame.height, frame.rgba.data(),
                         frame.width * 4, rotation,     int64_t(std::llround(now * 1e9))};
    std::vector<uint8_t> noisy;
    if (noise > 0) {
      noisy = frame.rgba;
      AddNoise(noisy, noise, noiseSeed ^ uint32_t(framesFilmed * 0x9E3779B9u));
      push.rgba = noisy.data();
    }
    PushRgba(push);
    ++framesFilmed;
    double period = 1.0 / runFps;
    nextFrameAt += period;
    if (nextFrameAt <= now + kTimeSlack) nextFrameAt = now + period;
  }

  void PushRgba(const CameraFrameRgba& f) {
    slot.Push(f.width, f.height, f.rotation, f.timestampNs, [&](uint8_t* out) {
      libyuv::ARGBCopy(f.rgba, f.rowStride, out, f.width * 4, f.width, f.height);
    });
  }

  void Deliver() {
    std::vector<std::shared_ptr<CameraTexture>> takers;
    for (auto& weak : textures) {
      auto t = weak.lock();
      if (!t) continue;
      t->didUpdate_ = false;
      if (t->playing_ && t->deviceName_ == running) takers.push_back(std::move(t));
    }
    if (takers.empty()) return;
    std::lock_guard lock(slot.mutex);
    for (auto& t : takers) {
      if (slot.serial == t->frameSeen_ || slot.rgba.empty()) continue;
      t->frameSeen_ = slot.serial;
      t->CopyPixels(slot.width, slot.height, slot.rgba);  // into the last frame's room
      t->rotation_ = slot.rotation;
      t->timestampNs_ = slot.timestampNs;
      t->didUpdate_ = true;
      ++t->framesDelivered_;
    }
  }

  void Pump() {
    if (host) {
      std::optional<bool> answered;
      {
        std::lock_guard lock(answerMutex);
        answered = std::exchange(hostAnswer, std::nullopt);
      }
      if (answered) Answer(*answered);
    } else {
      Answer(answer);
    }

    std::erase_if(textures, [](const std::weak_ptr<CameraTexture>& w) { return w.expired(); });
    if (!running.empty() && !IsRunning(running)) StopDevice();
    double now = engine.time();
    if (!host && !running.empty() && now + kTimeSlack >= nextFrameAt) Film(now);
    Deliver();
  }

  void Answer(bool granted) {
    if (host) permission = granted ? CameraPermission::Granted : CameraPermission::Denied;
    for (auto& r : pendingRequests) {
      r->done_ = true;
      r->granted_ = granted;
      permission = granted ? CameraPermission::Granted : CameraPermission::Denied;
    }
    pendingRequests.clear();
  }
};

WaitUntil Await(PermissionRequestPtr request) {
  if (!request) throw std::invalid_argument("Await: no permission request");
  return WaitUntil{[request] { return request->isDone(); }};
}

// ---- texture ----

CameraTexture::CameraTexture(std::weak_ptr<CameraState> camera, std::string deviceName, int width,
                             int height, int fps, CameraMode firstMode)
    : Texture(deviceName, firstMode.width, firstMode.height),
      camera_(std::move(camera)),
      deviceName_(std::move(deviceName)),
      requestedWidth_(width),
      requestedHeight_(height),
      requestedFps_(fps) {
  std::vector<uint8_t> black(size_t(firstMode.width) * size_t(firstMode.height) * 4, 0);
  for (size_t i = 3; i < black.size(); i += 4) black[i] = 255;
  SetPixels(firstMode.width, firstMode.height, std::move(black));
}

CameraTexture::~CameraTexture() {
  // The device is stopped in the next input phase, once no texture plays it any more.
  playing_ = false;
}

bool CameraTexture::Play() {
  auto camera = camera_.lock();
  if (!camera) {
    LogError("Camera: the camera service is gone");
    return false;
  }
  if (camera->permission != CameraPermission::Granted) {
    LogError("Camera: no permission to use the camera");
    return false;
  }
  bool known = std::any_of(camera->devices.begin(), camera->devices.end(),
                           [&](const CameraDevice& d) { return d.name == deviceName_; });
  if (!known) {
    LogError("Camera: no device named \"" + deviceName_ + "\"");
    return false;
  }
  if (!playing_) {
    camera->Start(*this);
    playing_ = true;
    framesDelivered_ = 0;
    std::lock_guard lock(camera->slot.mutex);
    frameSeen_ = camera->slot.serial;  // a frame from before this start is not news
  }
  return true;
}

void CameraTexture::Stop() {
  playing_ = false;
  didUpdate_ = false;
  if (auto camera = camera_.lock();
      camera && camera->running == deviceName_ && !camera->IsRunning(deviceName_))
    camera->StopDevice();
}

std::vector<uint8_t> CameraTexture::GetUprightPixels32(int& width, int& height) const {
  const bool turned = rotation_ == 90 || rotation_ == 270;
  width = turned ? this->height() : this->width();
  height = turned ? this->width() : this->height();
  std::vector<uint8_t> out(pixels().size());
  libyuv::ARGBRotate(pixels().data(), this->width() * 4, out.data(), width * 4, this->width(),
                     this->height(), static_cast<libyuv::RotationMode>(rotation_));
  return out;
}

// ---- service ----

Camera::Camera(Engine& engine) : state_(std::make_shared<CameraState>(engine)) {
  // The engine drops its hooks before its services, so the pump never outlives the state.
  engine.AddHook(Engine::Phase::Input, [s = state_.get()] { s->Pump(); });
}

Camera::~Camera() = default;

const std::vector<CameraDevice>& Camera::devices() const {
  return state_->devices;
}

void Camera::SetDevices(std::vector<CameraDevice> devices) {
  state_->devices = std::move(devices);
}

CameraPermission Camera::permission() const {
  return state_->permission;
}

PermissionRequestPtr Camera::RequestPermission() {
  auto request = std::make_shared<PermissionRequest>();
  state_->pendingRequests.push_back(request);
  if (state_->host && state_->host->requestPermission) state_->host->requestPermission();
  return request;
}

void Camera::SetPermissionAnswer(bool granted) {
  state_->answer = granted;
}

CameraTexturePtr Camera::CreateTexture(const std::string& deviceName, int requestedWidth,
                                       int requestedHeight, int requestedFps) {
  if (requestedWidth < 1 || requestedHeight < 1) {
    requestedWidth = 640;
    requestedHeight = 480;
  }
  if (requestedFps < 1) requestedFps = 30;
  requestedFps = std::min(requestedFps, 120);
  std::string name = deviceName;
  if (name.empty() && !state_->devices.empty()) name = state_->devices.front().name;
  auto [pic, generation] = state_->CurrentPicture();
  CameraMode first = state_->host
                         ? CameraMode{std::min(requestedWidth, kMaxCameraFrameSide),
                                      std::min(requestedHeight, kMaxCameraFrameSide)}
                         : ChooseMode(state_->modes, requestedWidth, requestedHeight, pic.get());
  auto texture = std::make_shared<CameraTexture>(state_, name, requestedWidth, requestedHeight,
                                                 requestedFps, first);
  state_->textures.push_back(texture);
  return texture;
}

bool Camera::SetVirtualPicture(std::span<const uint8_t> encoded) {
  std::optional<Bitmap> image = DecodeImage(encoded);
  if (!image || image->width < 1 || image->height < 1) {
    LogError("Camera: the picture does not decode");
    return false;
  }
  state_->SetPicture(std::make_shared<const Bitmap>(std::move(*image)));
  return true;
}

bool Camera::SetVirtualPicture(const std::string& path) {
  std::optional<std::vector<uint8_t>> bytes = ReadBinaryFile(path);
  if (!bytes) {
    LogError("Camera: cannot read " + path);
    return false;
  }
  return SetVirtualPicture(std::span<const uint8_t>(*bytes));
}

void Camera::ClearVirtualPicture() {
  state_->SetPicture(nullptr);
}

void Camera::SetModes(std::vector<CameraMode> modes) {
  if (modes.empty()) throw std::invalid_argument("Camera: no modes");
  for (auto& m : modes)
    if (m.width < 1 || m.height < 1 || m.width > kMaxModeSide || m.height > kMaxModeSide)
      throw std::invalid_argument("Camera: bad mode " + std::to_string(m.width) + "x" +
                                  std::to_string(m.height));
  state_->modes = std::move(modes);
  state_->cache.clear();
  state_->cacheGeneration = 0;
}

const std::vector<CameraMode>& Camera::modes() const {
  return state_->modes;
}

void Camera::SetVideoRotationAngle(int degrees) {
  state_->rotation = ((degrees % 360) + 360) % 360;
}

void Camera::SetHost(CameraHost host) {
  state_->StopDevice();
  state_->host = std::move(host);
  state_->permission = CameraPermission::NotDetermined;
}

void Camera::ClearHost() {
  state_->StopDevice();
  state_->host.reset();
  state_->devices = CameraState::VirtualDevices();
  state_->permission = CameraPermission::NotDetermined;
}

bool Camera::hasHost() const {
  return state_->host.has_value();
}

void Camera::AnswerPermission(bool granted) {
  std::lock_guard lock(state_->answerMutex);
  state_->hostAnswer = granted;
}

namespace {
bool CheckSize(int width, int height) {
  if (width >= 1 && height >= 1 && width <= kMaxCameraFrameSide && height <= kMaxCameraFrameSide)
    return true;
  LogError("Camera: frame of " + std::to_string(width) + "x" + std::to_string(height) +
           " dropped (sides must be 1.." + std::to_string(kMaxCameraFrameSide) + ")");
  return false;
}
}  // namespace

bool Camera::PushFrame(const CameraFrameRgba& frame) {
  if (!CheckSize(frame.width, frame.height)) return false;
  if (!frame.rgba || frame.rowStride < frame.width * 4) {
    LogError("Camera: RGBA frame dropped (no pixels, or a row stride below width x 4)");
    return false;
  }
  state_->PushRgba(frame);
  return true;
}

bool Camera::PushFrame(const CameraFrameYuv420& f) {
  if (!CheckSize(f.width, f.height)) return false;
  const int chromaWidth = (f.width + 1) / 2;
  if (!f.y || !f.u || !f.v || f.yRowStride < f.width || f.uvPixelStride < 1 ||
      f.uvRowStride < (chromaWidth - 1) * f.uvPixelStride + 1) {
    LogError("Camera: YUV frame dropped (a missing plane, or a stride too small)");
    return false;
  }
  state_->slot.Push(f.width, f.height, f.rotation, f.timestampNs, [&](uint8_t* out) {
    // libyuv's ABGR is R, G, B, A in memory: the engine's RGBA.
    libyuv::Android420ToABGR(f.y, f.yRowStride, f.u, f.uvRowStride, f.v, f.uvRowStride,
                             f.uvPixelStride, out, f.width * 4, f.width, f.height);
  });
  return true;
}

void Camera::SetNoise(int amplitude, uint32_t seed) {
  state_->noise = std::clamp(amplitude, 0, 255);
  state_->noiseSeed = seed;
}

}  // namespace sp
