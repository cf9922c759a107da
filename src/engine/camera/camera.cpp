#include "engine/camera/camera.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <stdexcept>

#include <libyuv/convert_argb.h>
#include <libyuv/planar_functions.h>
#include <libyuv/rotate_argb.h>

#include "engine/camera/host_camera_driver.h"
#include "engine/camera/virtual_camera_driver.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"

namespace sp {

// The newest pushed frame, written by the host's camera thread, read in the input phase.
struct FrameSlot {
  std::mutex mutex;
  int width = 0, height = 0, rotation = 0;
  bool mirrored = false;
  int64_t timestampNs = 0;
  uint64_t serial = 0;
  std::vector<uint8_t> rgba;
  std::vector<uint8_t> spare;  // the buffer the next push converts into

  // Converts outside the lock, so the main thread never waits for a conversion, and reuses the
  // buffer of the frame before last, so a steady stream does not allocate.
  template <class Convert>
  void Push(int w, int h, int rot, bool mirror, int64_t ts, Convert&& convert) {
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
    mirrored = mirror;
    timestampNs = ts;
    ++serial;
  }
};

struct CameraState {
  CameraState(Engine& engine, Camera& camera) : virtualCamera(camera, engine) {}

  std::vector<CameraDevice> devices = VirtualCameraDriver::Devices();
  CameraPermission permission = CameraPermission::NotDetermined;
  std::vector<PermissionRequestPtr> pendingRequests;
  std::vector<std::weak_ptr<CameraTexture>> textures;

  VirtualCameraDriver virtualCamera;
  std::unique_ptr<HostCameraDriver> hostCamera;
  CameraDriver* driver = &virtualCamera;

  std::mutex answerMutex;
  std::optional<bool> answer;  // from the user, not yet handed to the requests

  // The device that runs; empty when none runs.
  std::string running;

  FrameSlot slot;

  bool IsRunning(const std::string& device) const {
    for (auto& weak : textures)
      if (auto t = weak.lock(); t && t->playing_ && t->deviceName_ == device) return true;
    return false;
  }

  void Start(const CameraTexture& t) {
    if (!running.empty() && running != t.deviceName_) StopDevice();
    if (running == t.deviceName_) return;
    running = t.deviceName_;
    driver->Start(running, t.requestedWidth_, t.requestedHeight_, t.requestedFps_);
  }

  void StopDevice() {
    if (running.empty()) return;
    driver->Stop(std::exchange(running, {}));
  }

  // Drivers change with no device running, and the permission is asked for again.
  void Use(CameraDriver& next) {
    StopDevice();
    driver = &next;
    permission = CameraPermission::NotDetermined;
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
      t->mirrored_ = slot.mirrored;
      t->timestampNs_ = slot.timestampNs;
      t->didUpdate_ = true;
      ++t->framesDelivered_;
    }
  }

  void Pump() {
    std::erase_if(textures, [](const std::weak_ptr<CameraTexture>& w) { return w.expired(); });
    if (!running.empty() && !IsRunning(running)) StopDevice();
    driver->Pump();
    std::optional<bool> answered;
    {
      std::lock_guard lock(answerMutex);
      answered = std::exchange(answer, std::nullopt);
    }
    if (answered) Answer(*answered);
    Deliver();
  }

  void Answer(bool granted) {
    permission = granted ? CameraPermission::Granted : CameraPermission::Denied;
    for (auto& r : pendingRequests) {
      r->done_ = true;
      r->granted_ = granted;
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
  const int sourceStride = this->width() * 4;
  const uint8_t* source = pixels().data();
  std::vector<uint8_t> unmirrored;
  if (mirrored_) {
    unmirrored.resize(pixels().size());
    libyuv::ARGBMirror(source, sourceStride, unmirrored.data(), sourceStride, this->width(),
                       this->height());
    if (rotation_ == 0) return unmirrored;
    source = unmirrored.data();
  }
  std::vector<uint8_t> out(pixels().size());
  libyuv::ARGBRotate(source, sourceStride, out.data(), width * 4, this->width(), this->height(),
                     static_cast<libyuv::RotationMode>(rotation_));
  return out;
}

// ---- service ----

Camera::Camera(Engine& engine) : state_(std::make_shared<CameraState>(engine, *this)) {
  // The engine drops its hooks before its services, so the pump never outlives the state.
  engine.AddHook(Engine::Phase::Input, [s = state_.get()] { s->Pump(); });
  engine.AddFrameNeed("Camera", [s = state_.get()] { return s->driver->NextFrameIn(); });
}

Camera::~Camera() = default;

const std::vector<CameraDevice>& Camera::devices() const {
  return state_->devices;
}

void Camera::SetDevices(std::vector<CameraDevice> devices) {
  state_->devices = std::move(devices);
}

void Camera::OpenSettings() {
  Log("Camera: opening the app's settings");
  if (settings_) settings_();
}

CameraPermission Camera::permission() const {
  return state_->permission;
}

PermissionRequestPtr Camera::RequestPermission() {
  auto request = std::make_shared<PermissionRequest>();
  state_->pendingRequests.push_back(request);
  state_->driver->RequestPermission();
  return request;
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
  CameraMode first = state_->driver->FirstFrameSize(requestedWidth, requestedHeight);
  auto texture = std::make_shared<CameraTexture>(state_, name, requestedWidth, requestedHeight,
                                                 requestedFps, first);
  state_->textures.push_back(texture);
  return texture;
}

void Camera::SetHost(CameraHost host) {
  auto driver = std::make_unique<HostCameraDriver>(std::move(host));
  state_->Use(*driver);
  state_->hostCamera = std::move(driver);
}

void Camera::ClearHost() {
  state_->Use(state_->virtualCamera);
  state_->hostCamera.reset();
  state_->devices = VirtualCameraDriver::Devices();
}

VirtualCameraDriver& Camera::virtualCamera() {
  return state_->virtualCamera;
}

void Camera::AnswerPermission(bool granted) {
  std::lock_guard lock(state_->answerMutex);
  state_->answer = granted;
}

namespace {
bool CheckSize(int width, int height) {
  if (width >= 1 && height >= 1 && width <= kMaxCameraFrameSide && height <= kMaxCameraFrameSide)
    return true;
  const std::string what = "frame of " + std::to_string(width) + "x" + std::to_string(height) +
                           " dropped (sides must be 1.." + std::to_string(kMaxCameraFrameSide) +
                           ")";
  LogError("Camera: " + what);
  ReportError(ErrorCode::BadArgument, "camera " + what);
  return false;
}
}  // namespace

bool Camera::PushFrame(const CameraFrameRgba& f) {
  if (!CheckSize(f.width, f.height)) return false;
  if (!f.rgba || f.rowStride < f.width * 4) {
    const std::string what = "RGBA frame dropped (no pixels, or a row stride below width x 4)";
    LogError("Camera: " + what);
    ReportError(ErrorCode::BadArgument, "camera " + what);
    return false;
  }
  state_->slot.Push(f.width, f.height, f.rotation, f.mirrored, f.timestampNs, [&](uint8_t* out) {
    libyuv::ARGBCopy(f.rgba, f.rowStride, out, f.width * 4, f.width, f.height);
  });
  return true;
}

bool Camera::PushFrame(const CameraFrameYuv420& f) {
  if (!CheckSize(f.width, f.height)) return false;
  const int chromaWidth = (f.width + 1) / 2;
  if (!f.y || !f.u || !f.v || f.yRowStride < f.width || f.uvPixelStride < 1 ||
      f.uvRowStride < (chromaWidth - 1) * f.uvPixelStride + 1) {
    const std::string what = "YUV frame dropped (a missing plane, or a stride too small)";
    LogError("Camera: " + what);
    ReportError(ErrorCode::BadArgument, "camera " + what);
    return false;
  }
  state_->slot.Push(f.width, f.height, f.rotation, f.mirrored, f.timestampNs, [&](uint8_t* out) {
    // libyuv's ABGR is R, G, B, A in memory: the engine's RGBA.
    libyuv::Android420ToABGR(f.y, f.yRowStride, f.u, f.uvRowStride, f.v, f.uvRowStride,
                             f.uvPixelStride, out, f.width * 4, f.width, f.height);
  });
  return true;
}

}  // namespace sp
