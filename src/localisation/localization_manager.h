#pragma once
// The dictionary of the current language, and the one way texts reach labels: through the
// right-to-left processing, so Hebrew shows correctly in right-to-left labels.
#include <memory>
#include <optional>
#include <string>

#include "bridge/controllers.h"
#include "engine/base/ordered_dict.h"
#include "engine/core/object.h"
#include "engine/ui/ui.h"

namespace sp {

class LocalizationManager : public Component, public LanguageLoader {
 public:
  SP_COMPONENT(LocalizationManager)
  using Dictionary = OrderedDict<std::optional<std::string>>;

  static Ref<LocalizationManager> instance;

  std::string currentLanguage = "en";

  void Awake() override;

  void LoadLocalizedText(const std::string& language) override;
  bool IsRightToLeft() const { return isRightToLeft; }
  std::string GetLocalizedString(const std::string& key) const;
  bool LocalizeInstanceWithKey(RichTextLabel* label, const std::string& key) const;
  bool LocalizeInstanceWithString(RichTextLabel* label, const std::string& text) const;

  void DumpState(boost::json::object& out) const override;

 private:
  std::shared_ptr<Dictionary> localizedText;
  bool isRightToLeft = false;
};

// Put on a label to have it show the text under `key` whenever it appears.
class LocalizedText : public Component {
 public:
  SP_COMPONENT(LocalizedText)
  std::string key;
  void OnEnable() override { Apply(); }
  void Start() override { Apply(); }

 private:
  void Apply();
};

// Shows, in `output`, what `input` holds after right-to-left processing, every frame.
class LTRScript : public Component {
 public:
  SP_COMPONENT(LTRScript)
  Ref<RichTextLabel> input;
  Ref<RichTextLabel> output;
  void Update() override;
};

}  // namespace sp
