#pragma once
#include "engine/core/scene.h"

namespace sp {

// "Scanner": the camera picture under the scan controls, the audio player, the video page's
// container and the controller, tagged "ScannerSceneHandler", laid out for a 1080 x 1920 phone.
void BuildScannerScene(Scene& scene);

}  // namespace sp
