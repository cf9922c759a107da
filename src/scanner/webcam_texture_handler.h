#pragma once
// The live camera picture of the scanner scene, and JPEG snapshots of it for the recognition
// request, both of the scene upright. Sits on a raw image whose parent rectangle turns with the
// camera's orientation.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/camera/camera.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/picture/texture.h"
#include "engine/scene3d/mesh.h"
#include "engine/ui/ui.h"

namespace sp {

class WebcamTextureHandler : public Component {
 public:
  SP_COMPONENT(WebcamTextureHandler)

  CameraTexturePtr webcamTexture;  // empty until a camera is open
  // Requested at first; from then on what the camera really delivers.
  std::int32_t cameraWidth = 640;
  std::int32_t cameraHeight = 480;
  // RGBA of the last snapshot, empty before the first; the same buffer as dataTexture's.
  SharedPixels data;
  TexturePtr dataTexture;  // the image snapshots are encoded from
  MaterialPtr CameraMaterialiOS;
  MaterialPtr CameraMaterialAndroid;
  Ref<RectTransform> mParentRect;
  std::int32_t mCurrentVideoAngle = 0;
  bool mMirrored = false;  // the preview flips the frames back

  static constexpr int kJpegQuality = 75;

  // The current frame as JPEG, or nothing (sizes 0 x 0) while no camera is running. The outputs
  // receive the encoded image's size.
  std::optional<std::vector<std::uint8_t>> GrabWebCamImage(std::int32_t& width,
                                                           std::int32_t& height);
  // What the screen tells the player: the camera is asked for and starting, its picture is
  // shown, or there is none for good (permission refused, no device).
  enum class Status { Starting, Showing, Unavailable };
  Status status() const;

  // The first back camera, else the first front one, else nothing.
  std::optional<std::string> FindBestCamera() const;

  void Start() override;
  void Update() override;
  // The preview follows the camera's frames, which wake the engine themselves.
  double NextFrameIn() const override { return kNoFrame; }
  void OnDestroy() override;
  void DumpState(boost::json::object& out) const override;

 private:
  bool unavailable_ = false;
  Routine StartCamera();
  void TurnParent();
  void FitAspect();
  void MirrorPreview();
};

}  // namespace sp
