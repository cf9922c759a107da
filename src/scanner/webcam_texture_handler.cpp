#include "scanner/webcam_texture_handler.h"

#include "engine/picture/image.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"

namespace sp {

std::optional<std::string> WebcamTextureHandler::FindBestCamera() const {
  const auto& devices = Engine::Get().Service<Camera>().devices();
  for (const CameraDevice& d : devices)
    if (!d.isFrontFacing) return d.name;
  // Reached only if no device is a back camera, so the first entry is taken; nothing is returned
  // only for an empty list.
  for (const CameraDevice& d : devices)
    if (d.isFrontFacing) return d.name;
  return std::nullopt;
}

void WebcamTextureHandler::Start() {
  StartRoutine(StartCamera());
}

WebcamTextureHandler::Status WebcamTextureHandler::status() const {
  if (unavailable_) return Status::Unavailable;
  return webcamTexture && webcamTexture->framesDelivered() > 0 ? Status::Showing : Status::Starting;
}

Routine WebcamTextureHandler::StartCamera() {
  Camera& camera = Engine::Get().Service<Camera>();
  PermissionRequestPtr permission = camera.RequestPermission();
  co_await Await(permission);
  if (!permission->granted()) {
    unavailable_ = true;
    co_return;
  }

  std::optional<std::string> device = FindBestCamera();
  if (!device) {
    LogError("WebcamTextureHandler: No Camera found");
    unavailable_ = true;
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

// The axis points along negative z, so a video angle of 90 turns the parent a quarter clockwise.
void WebcamTextureHandler::TurnParent() {
  if (RectTransform* parent = mParentRect.get())
    parent->transform().localRotation =
        AngleAxisDegrees(static_cast<float>(mCurrentVideoAngle), Vec3{0, 0, -1});
}

// A mirror image is shown flipped back, in the frame's own axes, before the parent's turn.
void WebcamTextureHandler::MirrorPreview() {
  if (auto* image = gameObject().GetComponent<RawImage>())
    image->uvRect = mMirrored ? UvRect{1, 0, -1, 1} : UvRect{0, 0, 1, 1};
}

void WebcamTextureHandler::FitAspect() {
  // Both sides are converted before dividing: 640 by 480 gives 1.333, where integer division would
  // give 1.
  if (auto* fitter = gameObject().GetComponent<AspectRatioFitter>())
    fitter->aspectRatio = static_cast<float>(cameraWidth) / static_cast<float>(cameraHeight);
}

void WebcamTextureHandler::Update() {
  if (!webcamTexture) return;
  if (mParentRect && webcamTexture->videoRotationAngle() != mCurrentVideoAngle) {
    mCurrentVideoAngle = webcamTexture->videoRotationAngle();
    TurnParent();
  }
  if (webcamTexture->isMirrored() != mMirrored) {
    mMirrored = webcamTexture->isMirrored();
    MirrorPreview();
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

  // The snapshot is the scene as it stands, as the preview shows it: a turned or mirrored frame
  // is posted upright, or the service would never find the sticker. An upright frame keeps its
  // own buffer, no copy: the camera puts its next frame into a buffer of its own while the
  // snapshot holds this one. The image follows the frame's size, which may have changed since
  // the image was made (or since this frame's update).
  if (webcamTexture->videoRotationAngle() == 0 && !webcamTexture->isMirrored()) {
    dataTexture->SharePixels(*webcamTexture);
  } else {
    int uprightWidth = 0, uprightHeight = 0;
    std::vector<std::uint8_t> upright =
        webcamTexture->GetUprightPixels32(uprightWidth, uprightHeight);
    dataTexture->SetPixels(uprightWidth, uprightHeight, std::move(upright));
  }
  data = dataTexture->sharedPixels();
  width = dataTexture->width();
  height = dataTexture->height();
  Log("GrabWebCamImage: " + std::to_string(width) + "x" + std::to_string(height));
  return dataTexture->EncodeToJPG(kJpegQuality);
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
  out["mirrored"] = mMirrored;
}

}  // namespace sp
