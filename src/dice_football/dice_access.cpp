/*
 * Adds the spoken side of the dice screen: a pictureless roll button, a label for the die's result
 * and names for pictures. The two Make functions register their objects in the roller's lists,
 * through which the roller can reach them later.
 */
#include "dice_football/dice_access.h"

#include "dice_football/randomized_dice_roller.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_access.h"
#include "engine/ui/ui_builder.h"
#include "localisation/localization_manager.h"

namespace sp::dice {
namespace {

// The die sits about 520 pixels under the middle of the screen.
const RectSpec kDieArea = CenterRect(0, -520, 360, 360);

// A value outside the enumeration gives an empty key.
const char* ColourKey(GSDiceColor color) {
  switch (color) {
    case GSDiceColor_Green:
      return "a11y.colour.green";
    case GSDiceColor_Red:
      return "a11y.colour.red";
    case GSDiceColor_Yellow:
      return "a11y.colour.yellow";
    case GSDiceColor_Blue:
      return "a11y.colour.blue";
    case GSDiceColor_Orange:
      return "a11y.colour.orange";
    case GSDiceColor_Purple:
      return "a11y.colour.purple";
  }
  return "";
}

}  // namespace

std::string DieResultText(GSDiceColor color) {
  return LocalizedString("a11y.die_result") + " " + LocalizedString(ColourKey(color));
}

// The area starts inactive, so the action is not offered until it is switched on through
// rollActions.
void MakeRollAction(GameObject& screen, RandomizedDiceRoller& roller) {
  GameObject& area = MakeRectObject(screen, "RollAction", kDieArea);
  area.SetActive(false);
  roller.rollActions.emplace_back(&area);
  Button& button = area.AddComponent<Button>();
  // A function rather than a fixed text, so the words are looked up when they are spoken and
  // follow a change of language.
  area.AddComponent<AccessibleElement>().speak = [] { return LocalizedString("a11y.roll_die"); };
  Ref<RandomizedDiceRoller> die(&roller);
  button.onClick.push_back([die] {
    if (RandomizedDiceRoller* d = die.get()) d->RollByActivation();
  });
}

// The label starts without text, as no colour has been rolled yet.
void MakeDieResult(GameObject& screen, RandomizedDiceRoller& roller) {
  GameObject& area = MakeRectObject(screen, "DieResult", kDieArea);
  roller.resultLabels.emplace_back(&area.AddComponent<AccessibleElement>());
}

// Naming a picture again replaces its earlier words instead of adding a second element. An empty
// name gives the key's text alone, without the colon.
void NamePicture(GameObject& picture, const std::string& key, const std::string& name) {
  auto* element = picture.GetComponent<AccessibleElement>();
  if (!element) element = &picture.AddComponent<AccessibleElement>();
  element->speak = [key, name] {
    return name.empty() ? LocalizedString(key) : LocalizedString(key) + ": " + name;
  };
}

}  // namespace sp::dice
