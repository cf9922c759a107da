#include "module/scenes.h"

#include "bridge/bridge.h"
#include "dice_football/zoruza_vedevide_scene.h"
#include "localisation/localization_manager.h"
#include "localisation/rtl_testing_scene.h"
#include "platform/ui_builder.h"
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

namespace {
// Experiences whose content is not built yet still load, with no controller.
void BuildEmptyScene(Scene& scene) {
  GameObject& canvas = MakeCanvas(scene, "Canvas");
  MakePanel(canvas, "Background", FullRect(), Color{0.07f, 0.09f, 0.16f, 1});
}
}  // namespace

void RegisterScenes(SceneManager& scenes) {
  scenes.Register("StartScene", BuildStartScene);
  scenes.Register("RTLTesting", BuildRtlTestingScene);
  scenes.Register("ZoruzaVedevide", BuildZoruzaVedevideScene);
  scenes.Register("Rodiroz", BuildRodirozScene);
  for (const char* name : {"Scanner"})
    if (!scenes.IsRegistered(name)) scenes.Register(name, BuildEmptyScene);
}

}  // namespace sp
