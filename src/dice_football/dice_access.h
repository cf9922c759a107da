#pragma once
// What the dice game says to a screen reader where its pictures speak to the eye: the die's
// colour, the roll asked for without a swipe, the clubs' crests and the cards' stickers.
#include <string>

#include "dice_football/dice_color.h"
#include "engine/core/object.h"

namespace sp {
class RandomizedDiceRoller;
}

namespace sp::dice {

// "The die shows red", in the current language.
std::string DieResultText(GSDiceColor color);
// A button without a picture over the die, shown while the die takes a roll: fingers still reach
// the die's swipe through it, a screen reader activates it to roll.
void MakeRollAction(GameObject& screen, RandomizedDiceRoller& roller);
// Where the die lies: the colour it settled on, nothing while it turns.
void MakeDieResult(GameObject& screen, RandomizedDiceRoller& roller);
// Names a picture: a card by its sticker, "Your sticker: Moreau".
void NamePicture(GameObject& picture, const std::string& key, const std::string& name);

}  // namespace sp::dice
