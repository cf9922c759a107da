#include "platform/camera/camera.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <stdexcept>

#include "platform/base/files.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/picture/image.h"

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
  Bitmap crop{cropW, cropH, std::vector<uint8_t>(size_t(cropW) * size_t(cropH) * 4)};
  for (int y = 0; y < cropH; ++y) {
    const uint8_t* from = picture.rgba.data() + (size_t(y0 + y) * picture.width + x0) * 4;
    std::copy(from, from + size_t(cropW) * 4, crop.rgba.data() + size_t(y) * cropW * 4);
  }
  if (cropW == mode.width && cropH == mode.height) return crop;
  return ResizeBilinear(crop, mode.width, mode.height);
}

// Shape first, then size, both compared on a log scale so that double and half weigh the same.
CameraMode ChooseMode(const std::vector<CameraMode>& modes, int reqW, int reqH,
                      const Bitmap* picture) {
  // A picture's own shape takes precedence over the requested one, so that Fill has little to cut
  // off. The mode list must not be empty, which SetModes ensures.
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
    // Modes within 0.02 on the log scale, about two percent of aspect ratio, count as the same
    // shape. For a 1920x1080 picture and a 640x480 request, both 16:9 default modes pass, and
    // 1280x720 wins with 3 times the requested area against 6.75. On a tie the earlier mode stays.
    if (shapeDiff(m) > bestShape + 0.02) continue;
    if (!best || sizeDiff(m) < sizeDiff(*best)) best = &m;
  }
  return *best;
}

// A xorshift step. Zero would map to zero for ever, so the state must start nonzero.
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
      // With amplitude 2 the span is 5: a draw of 0 gives -2 and a draw of 1023 gives (5115 >> 10)
      // - 2 = 2, so both ends are reachable.
      int offset = int((((r >> (10 * c)) & 0x3FF) * span) >> 10) - amplitude;
      rgba[i + c] = uint8_t(std::clamp(rgba[i + c] + offset, 0, 255));
    }
  }
}

}  // namespace

struct CameraState {
  explicit CameraState(Engine& e) : engine(e) {}

  Engine& engine;
  std::vector<CameraDevice> devices{{"Virtual back camera", false}, {"Virtual front camera", true}};
  CameraPermission permission = CameraPermission::NotDetermined;
  bool answer = true;
  std::vector<PermissionRequestPtr> pendingRequests;
  std::vector<CameraMode> modes = DefaultModes();
  int rotation = 0;
  int noise = 0;
  uint32_t noiseSeed = 1;
  std::vector<std::weak_ptr<CameraTexture>> textures;

  // Written by the host from any thread.
  std::mutex pictureMutex;
  std::shared_ptr<const Bitmap> picture;
  // Starts above cacheGeneration, and 0 never names a real picture, so SetModes can use 0 to mark
  // the cache as stale.
  uint64_t pictureGeneration = 1;

  // The filled frame of the current picture for each mode asked so far.
  uint64_t cacheGeneration = 0;
  std::vector<std::pair<CameraMode, std::shared_ptr<const Bitmap>>> cache;

  void SetPicture(std::shared_ptr<const Bitmap> p) {
    std::lock_guard lock(pictureMutex);
    picture = std::move(p);
    ++pictureGeneration;
  }
  std::pair<std::shared_ptr<const Bitmap>, uint64_t> CurrentPicture() {
    std::lock_guard lock(pictureMutex);
    // Picture and number are copied under one lock so that they match. The shared pointer keeps
    // the bitmap alive if another thread replaces it during filming.
    return {picture, pictureGeneration};
  }

  const Bitmap& FrameFor(const std::shared_ptr<const Bitmap>& pic, uint64_t generation,
                         CameraMode mode) {
    if (generation != cacheGeneration) {
      // Frames made from an older picture are dropped before the lookup, which compares modes
      // alone.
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
    // The bitmap lives behind a shared pointer, so this reference survives growth of the vector
    // and ends only when the cache is cleared.
    return *cache.back().second;
  }

  void Capture(CameraTexture& t, double now) {
    auto [pic, generation] = CurrentPicture();
    CameraMode mode = ChooseMode(modes, t.requestedWidth_, t.requestedHeight_, pic.get());
    const Bitmap& frame = FrameFor(pic, generation, mode);
    std::vector<uint8_t> rgba = frame.rgba;
    if (noise > 0) AddNoise(rgba, noise, noiseSeed ^ uint32_t(t.framesCaptured_ * 0x9E3779B9u));
    t.SetPixels(frame.width, frame.height, std::move(rgba));
    t.rotation_ = rotation;
    t.didUpdate_ = true;
    t.pictureSeen_ = generation;
    ++t.framesCaptured_;
    double period = 1.0 / t.requestedFps_;
    t.nextFrameAt_ += period;
    if (t.nextFrameAt_ <= now + kTimeSlack) t.nextFrameAt_ = now + period;
  }

  void Pump() {
    for (auto& r : pendingRequests) {
      r->done_ = true;
      r->granted_ = answer;
      permission = answer ? CameraPermission::Granted : CameraPermission::Denied;
    }
    pendingRequests.clear();

    double now = engine.time();
    std::erase_if(textures, [](const std::weak_ptr<CameraTexture>& w) { return w.expired(); });
    for (auto& weak : textures) {
      auto t = weak.lock();
      if (!t) continue;
      t->didUpdate_ = false;
      if (t->playing_ && now + kTimeSlack >= t->nextFrameAt_) Capture(*t, now);
    }
  }
};

WaitUntil Await(PermissionRequestPtr request) {
  if (!request) throw std::invalid_argument("Await: no permission request");
  // The lambda holds its own reference, so the request lives as long as the wait does. It
  // completes once Pump has answered it.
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
  // Sets alpha so that the texture is opaque black until its first frame arrives.
  for (size_t i = 3; i < black.size(); i += 4) black[i] = 255;
  SetPixels(firstMode.width, firstMode.height, std::move(black));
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
    playing_ = true;
    nextFrameAt_ = camera->engine.time();
  }
  return true;
}

void CameraTexture::Stop() {
  playing_ = false;
  didUpdate_ = false;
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
  CameraMode first = ChooseMode(state_->modes, requestedWidth, requestedHeight, pic.get());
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
  // Without a picture the virtual camera films plain grey, and the new generation number discards
  // the old frames.
  state_->SetPicture(nullptr);
}

void Camera::SetModes(std::vector<CameraMode> modes) {
  if (modes.empty()) throw std::invalid_argument("Camera: no modes");
  // All modes are checked before any is stored, so a throw leaves the current list in place.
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
  // Brings negative angles into range: -90 becomes 270. Other angles are kept, and the slot rounds
  // them per frame, 100 to 90 for example.
  state_->rotation = ((degrees % 360) + 360) % 360;
}

void Camera::SetNoise(int amplitude, uint32_t seed) {
  // Zero turns noise off. It affects virtual frames only, since host frames do not pass through
  // Film.
  state_->noise = std::clamp(amplitude, 0, 255);
  state_->noiseSeed = seed;
}

}  // namespace sp
