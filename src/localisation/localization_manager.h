#pragma once
// The dictionary of the current language, and the one way texts reach labels: through the
// right-to-left processing, so Hebrew shows correctly in right-to-left labels.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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
  // A text assembled from localised pieces: shown now as LocalizeInstanceWithString shows it,
  // and assembled again whenever the dictionary changes, as long as the label still shows it.
  using Composer = std::function<std::string()>;
  bool LocalizeInstanceWithComposer(RichTextLabel* label, Composer compose) const;

  void DumpState(boost::json::object& out) const override;

 private:
  // Labels that follow the language: each keyed or composed text is kept with the text it
  // put there, so a label whose text was set otherwise since is left alone.
  struct Follower {
    Ref<RichTextLabel> label;
    Composer compose;
    std::string shown;
  };
  void Show(RichTextLabel& label, const std::string& text) const;
  void Follow(RichTextLabel& label, Composer compose) const;
  void Unfollow(const RichTextLabel& label) const;
  void RefreshFollowers();

  std::shared_ptr<Dictionary> localizedText;
  bool isRightToLeft = false;
  mutable std::vector<Follower> followers_;
};

// A composed text through the registered manager; without one, the composed text as it is.
void LocalizeComposed(RichTextLabel* label, LocalizationManager::Composer compose);
// The text under `key` from the registered manager; without one, the key.
std::string LocalizedString(const std::string& key);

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
  double NextFrameIn() const override { return kNoFrame; }  // follows other state
};

}  // namespace sp
