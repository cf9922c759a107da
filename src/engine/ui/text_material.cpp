/*
 * Keeps text materials in a LabelMaterial that is added to the label's object on first use, so
 * callers need no set-up. The default shared material is also made on demand and then kept, so
 * later calls for the label return the same one.
 */
#include "engine/ui/text_material.h"

#include "engine/base/json_codec.h"

namespace sp {
namespace {
boost::json::array ColorJson(const Color& c) {
  return {JsonFloat(c.r), JsonFloat(c.g), JsonFloat(c.b), JsonFloat(c.a)};
}

LabelMaterial& MaterialsOf(RichTextLabel& label) {
  GameObject& object = label.gameObject();
  if (auto* m = object.GetComponent<LabelMaterial>()) return *m;
  return object.AddComponent<LabelMaterial>();
}
}  // namespace

TextMaterialPtr LabelMaterial::SharedMaterialOf(RichTextLabel& label) {
  LabelMaterial& m = MaterialsOf(label);
  if (!m.fontSharedMaterial) {
    m.fontSharedMaterial = std::make_shared<TextMaterial>();
    m.fontSharedMaterial->name = label.font + " Material";
  }
  return m.fontSharedMaterial;
}

void LabelMaterial::SetFontMaterial(RichTextLabel& label, TextMaterialPtr material) {
  // An empty pointer puts the label back on its shared material, because material() falls back to
  // that.
  MaterialsOf(label).fontMaterial = std::move(material);
}

void LabelMaterial::DumpState(boost::json::object& out) const {
  if (TextMaterialPtr m = material()) {
    out["material"] = m->name;
    out["faceColor"] = ColorJson(m->faceColor);
    out["underlayColor"] = ColorJson(m->underlayColor);
  }
}

}  // namespace sp
