#pragma once
// A shape for each die colour, so that no rule rests on colour alone: triangle, square, circle,
// diamond, star and plus, drawn on the die's faces and on the cards' frames with the colour.
#include <memory>
#include <vector>

#include "dice_football/dice_color.h"
#include "engine/base/math.h"

namespace sp {
class Texture;
}

namespace sp::dice {

// The symbol as triangles (three points each) within the square from -1 to 1, y up.
std::vector<Vec2> SymbolTriangles(GSDiceColor color);
// True when `p` (same square) lies on the symbol.
bool OnSymbol(GSDiceColor color, Vec2 p);
// The symbol in white on clear, `size` pixels square.
std::shared_ptr<Texture> SymbolPicture(GSDiceColor color, int size = 48);

}  // namespace sp::dice
