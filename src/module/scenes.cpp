#include "module/scenes.h"

#include "bridge/bridge.h"
#include "dice_football/zoruza_vedevide_scene.h"
#include "engine/ui/ui_builder.h"
#include "localisation/localization_manager.h"
#include "localisation/rtl_testing_scene.h"
#include "scanner/scanner_scene.h"
#include "shared_ui/downloader_utils.h"
#include "wall_flick/rodiroz_scene.h"

namespace sp {

void BuildStartScene(Scene& scene) {
  scene.CreateObject("Bridge").AddComponent<Bridge>();
  scene.CreateObject("LocalizationManager").AddComponent<LocalizationManager>();
  scene.CreateObject("DownloaderUtils").AddComponent<DownloaderUtils>();
  GameObject& canvas = MakeCanvas(scene, "Canvas");
  MakePanel(canvas, "Background", FullRect(), Color{0.07f, 0.09f, 0.16f, 1});
}

void RegisterScenes(SceneManager& scenes) {
  // The Module constructor loads this name right after registration, so the two strings must stay
  // the same.
  scenes.Register("StartScene", BuildStartScene);
  scenes.Register("RTLTesting", BuildRtlTestingScene);
  scenes.Register("ZoruzaVedevide", BuildZoruzaVedevideScene);
  scenes.Register("Rodiroz", BuildRodirozScene);
  scenes.Register("Scanner", BuildScannerScene);
}

}  // namespace sp
