#pragma once
// The material a label's glyphs are drawn with: face colour and an underlay, a soft copy of the
// glyphs drawn behind them (a glow or a shadow). Labels of one font share the font's material
// until a label is given one of its own.
#include <boost/json/object.hpp>
#include <memory>
#include <string>

#include "engine/base/color.h"
#include "engine/core/object.h"
#include "engine/ui/ui.h"

namespace sp {

struct TextMaterial {
  std::string name;
  Color faceColor{1, 1, 1, 1};
  Color underlayColor{0, 0, 0, 0};  // alpha 0: no underlay
  float underlayDilate = 0;         // how far it reaches beyond the glyphs, 0 to 1
  float underlaySoftness = 0;       // 0 sharp to 1 fully blurred
};

using TextMaterialPtr = std::shared_ptr<TextMaterial>;

// Sits beside a RichTextLabel and holds its materials.
class LabelMaterial : public Component {
 public:
  SP_COMPONENT(LabelMaterial)
  TextMaterialPtr fontSharedMaterial;  // the font's, shared with other labels
  TextMaterialPtr fontMaterial;        // this label's own; empty: it draws with the shared one

  // The material the label draws with now.
  TextMaterialPtr material() const { return fontMaterial ? fontMaterial : fontSharedMaterial; }
  void DumpState(boost::json::object& out) const override;

  // The label's shared material; a default one for its font is made when none is set.
  static TextMaterialPtr SharedMaterialOf(RichTextLabel& label);
  // Gives the label a material of its own.
  static void SetFontMaterial(RichTextLabel& label, TextMaterialPtr material);
};

}  // namespace sp
