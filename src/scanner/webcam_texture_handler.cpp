#include "scanner/webcam_texture_handler.h"

#include "platform/picture/image.h"

#include "platform/core/engine.h"
#include "platform/core/log.h"

namespace sp {

std::optional<std::string> WebcamTextureHandler::FindBestCamera() const {
  const auto& devices = Engine::Get().Service<Camera>().devices();
  for (const CameraDevice& d : devices)
    if (!d.isFrontFacing) return d.name;
  for (const CameraDevice& d : devices)
    if (d.isFrontFacing) return d.name;
  return std::nullopt;
}

void WebcamTextureHandler::Start() {
  StartRoutine(StartCamera());
}

Routine WebcamTextureHandler::StartCamera() {
  Camera& camera = Engine::Get().Service<Camera>();
  PermissionRequestPtr permission = camera.RequestPermission();
  co_await Await(permission);
  if (!permission->granted()) co_return;

  std::optional<std::string> device = FindBestCamera();
  if (!device) {
    LogError("WebcamTextureHandler: No Camera found");
    co_return;
  }
  webcamTexture = camera.CreateTexture(*device, cameraWidth, cameraHeight);
  if (auto* image = gameObject().GetComponent<RawImage>()) image->texture = webcamTexture;
  if (CameraMaterialAndroid) CameraMaterialAndroid->mainTexture = webcamTexture;
  FitAspect();
  webcamTexture->Play();

  GameObject* parent = gameObject().parent();
  mParentRect = parent ? parent->GetComponent<RectTransform>() : nullptr;
  mCurrentVideoAngle = webcamTexture->videoRotationAngle();
  TurnParent();
}

void WebcamTextureHandler::TurnParent() {
  if (RectTransform* parent = mParentRect.get())
    parent->transform().localRotation =
        AngleAxisDegrees(static_cast<float>(mCurrentVideoAngle), Vec3{0, 0, -1});
}

void WebcamTextureHandler::FitAspect() {
  if (auto* fitter = gameObject().GetComponent<AspectRatioFitter>())
    fitter->aspectRatio = static_cast<float>(cameraWidth) / static_cast<float>(cameraHeight);
}

void WebcamTextureHandler::Update() {
  if (!webcamTexture) return;
  if (mParentRect && webcamTexture->videoRotationAngle() != mCurrentVideoAngle) {
    mCurrentVideoAngle = webcamTexture->videoRotationAngle();
    TurnParent();
  }
  if (webcamTexture->width() != cameraWidth || webcamTexture->height() != cameraHeight) {
    cameraWidth = webcamTexture->width();
    cameraHeight = webcamTexture->height();
    FitAspect();
  }
}

std::optional<std::vector<std::uint8_t>> WebcamTextureHandler::GrabWebCamImage(
    std::int32_t& width, std::int32_t& height) {
  width = 0;
  height = 0;
  if (!webcamTexture || !webcamTexture->isPlaying()) return std::nullopt;
  if (!dataTexture)
    dataTexture = std::make_shared<Texture>("WebcamSnapshot", cameraWidth, cameraHeight);

  const std::vector<std::uint8_t>& pixels = webcamTexture->pixels();
  data.assign(pixels.begin(), pixels.end());  // into the last snapshot's room
  // The frame may have changed size since the snapshot image was made (or since this frame's
  // update): the image follows the frame, never the other way round.
  const int frameWidth = webcamTexture->width();
  const int frameHeight = webcamTexture->height();
  width = frameWidth;
  height = frameHeight;
  Log("GrabWebCamImage: " + std::to_string(width) + "x" + std::to_string(height));
  // Encoded from the frame's own buffer, lent and given back: the snapshot image then takes the
  // one copy it keeps.
  Bitmap frame{frameWidth, frameHeight, std::move(data)};
  std::vector<std::uint8_t> jpeg;
  try {
    jpeg = EncodeJpeg(frame, kJpegQuality);
  } catch (...) {
    data = std::move(frame.rgba);
    throw;
  }
  data = std::move(frame.rgba);
  dataTexture->CopyPixels(frameWidth, frameHeight, data);
  return jpeg;
}

void WebcamTextureHandler::OnDestroy() {
  if (webcamTexture) webcamTexture->Stop();
}

void WebcamTextureHandler::DumpState(boost::json::object& out) const {
  out["camera"] =
      webcamTexture ? boost::json::value(webcamTexture->deviceName()) : boost::json::value(nullptr);
  out["playing"] = webcamTexture && webcamTexture->isPlaying();
  out["cameraWidth"] = cameraWidth;
  out["cameraHeight"] = cameraHeight;
  out["videoAngle"] = mCurrentVideoAngle;
}

}  // namespace sp
