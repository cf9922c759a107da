/*
 * Builds a scene for comparing a text before and after right-to-left processing: an input label
 * above an output label, with a component that copies from one to the other through the manager.
 * The title and hint get their texts by key and follow the language.
 */
#include "localisation/rtl_testing_scene.h"

#include "engine/ui/ui_builder.h"
#include "engine/ui/ui_style.h"
#include "localisation/localization_manager.h"

namespace sp {

void BuildRtlTestingScene(Scene& scene) {
  GameObject& canvas = MakeCanvas(scene, "Canvas");
  MakePanel(canvas, "Background", FullRect(), Color{0.96f, 0.95f, 0.92f, 1});

  auto& title = MakeLabel(canvas, "Title", TopRect(120, 160), "", style::kTitle);
  title.gameObject().AddComponent<LocalizedText>().key = "rtl_test_title";
  auto& hint = MakeLabel(canvas, "Hint", TopRect(296, 176), "", style::kCaption);
  hint.gameObject().AddComponent<LocalizedText>().key = "rtl_test_hint";
  hint.color = style::kInkSoft;

  MakePanel(canvas, "InputFrame", CenterRect(0, 260, 960, 240), Color{1, 1, 1, 1});
  // Input and output share box size and font size, so the processing is what sets their texts
  // apart.
  auto& input = MakeLabel(canvas, "Input", CenterRect(0, 260, 920, 200), "", 52);
  input.color = Color{0.1f, 0.1f, 0.15f, 1};
  MakePanel(canvas, "OutputFrame", CenterRect(0, -80, 960, 240), Color{0.86f, 0.92f, 1, 1});
  auto& output = MakeLabel(canvas, "Output", CenterRect(0, -80, 920, 200), "", 52);
  output.color = Color{0.05f, 0.2f, 0.5f, 1};

  // The script has an object of its own and needs both references set, since its Update does
  // nothing while either is empty.
  auto& script = scene.CreateObject("RTLTesting").AddComponent<LTRScript>();
  script.input = &input;
  script.output = &output;
}

}  // namespace sp
