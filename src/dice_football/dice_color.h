#pragma once
// The result of a roll of the die. The values index the colour table and the clubs' score lists.
namespace sp {

enum GSDiceColor : int {
  GSDiceColor_Green = 0,
  GSDiceColor_Red = 1,
  GSDiceColor_Yellow = 2,
  GSDiceColor_Blue = 3,
  GSDiceColor_Orange = 4,
  GSDiceColor_Purple = 5,
};

inline constexpr int kGSDiceColorCount = 6;

// The member's name ("GSDiceColor_Green"); an empty text for a value outside the enumeration.
inline const char* GSDiceColorName(GSDiceColor color) {
  switch (color) {
    case GSDiceColor_Green:
      return "GSDiceColor_Green";
    case GSDiceColor_Red:
      return "GSDiceColor_Red";
    case GSDiceColor_Yellow:
      return "GSDiceColor_Yellow";
    case GSDiceColor_Blue:
      return "GSDiceColor_Blue";
    case GSDiceColor_Orange:
      return "GSDiceColor_Orange";
    case GSDiceColor_Purple:
      return "GSDiceColor_Purple";
  }
  return "";
}

}  // namespace sp
