/*
 * Loads a language's dictionary and puts texts from it on labels. Text bound for a label through
 * the manager passes through Show, which applies the right-to-left processing. Keyed and composed
 * texts are also remembered in followers_, so a load that replaces the dictionary composes them
 * again, while fixed texts are forgotten. The free functions and small components at the end reach
 * the manager through the static instance, which is empty until Awake has run, so each of them
 * handles its absence.
 */
#include "localisation/localization_manager.h"

#include "bridge/serialization_api.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "localisation/rtl_core.h"

namespace sp {

Ref<LocalizationManager> LocalizationManager::instance;

void LocalizationManager::Awake() {
  Engine& engine = Engine::Get();
  engine.scenes().DontDestroyOnLoad(gameObject());
  // A second manager, for instance from a scene loaded again, removes its whole object and returns
  // before registering, so the first one keeps its dictionary and followers.
  if (instance && instance.get() != this) {
    engine.Destroy(gameObject());
    return;
  }
  instance = Ref<LocalizationManager>(this);
  LanguageLoader::registered = Ref<LanguageLoader>(this, *this);
  LoadLocalizedText(currentLanguage);
}

void LocalizationManager::LoadLocalizedText(const std::string& language) {
  Log("LocalizationManager: LoadLocalizedText: " + language);
  const std::shared_ptr<Dictionary> before = localizedText;
  // Asking for the language already loaded does nothing, but the first call from Awake still loads
  // because localizedText is null then.
  if (!(language == currentLanguage && localizedText)) {
    const Resources& resources = Engine::Get().resources();
    if (auto text = resources.LoadText("localization/" + language); text && !text->empty()) {
      localizedText = SerializationAPI::Deserialize<Dictionary>(*text);
      currentLanguage = language;
    } else if (auto current = resources.LoadText("localization/" + currentLanguage);
               current && !current->empty()) {
      localizedText = SerializationAPI::Deserialize<Dictionary>(*current);
    } else {
      LogError("LocalizationManager: permanent error reading language: " + language);
    }
  }
  isRightToLeft = currentLanguage == "he";
  // Compares pointers, not contents: any newly deserialized dictionary refreshes the labels, even
  // one for the same language.
  if (localizedText != before) RefreshFollowers();
}

std::string LocalizationManager::GetLocalizedString(const std::string& key) const {
  // A key present with a null value gives an empty string, whereas an unknown key, or no
  // dictionary at all, gives the key itself.
  if (localizedText)
    if (const auto* value = localizedText->Find(key)) return value->value_or("");
  return key;
}

bool LocalizationManager::LocalizeInstanceWithKey(RichTextLabel* label,
                                                  const std::string& key) const {
  return LocalizeInstanceWithComposer(label, [this, key] { return GetLocalizedString(key); });
}

bool LocalizationManager::LocalizeInstanceWithString(RichTextLabel* label,
                                                     const std::string& text) const {
  if (!label) return false;
  Unfollow(*label);  // a fixed text now
  Show(*label, text);
  return true;
}

bool LocalizationManager::LocalizeInstanceWithComposer(RichTextLabel* label,
                                                       Composer compose) const {
  if (!label || !compose) return false;
  // Show must come before Follow, which records label.text as the text put there; in the other
  // order the next refresh would find a mismatch and skip the label.
  Show(*label, compose());
  Follow(*label, std::move(compose));
  return true;
}

void LocalizationManager::Show(RichTextLabel& label, const std::string& text) const {
  bool reverse = RTLCore::NeedsReversing(std::string_view(text));
  label.text = reverse ? RTLCore::ReverseString(std::string_view(text)) : text;
  label.isRightToLeftText = reverse;
}

void LocalizationManager::Follow(RichTextLabel& label, Composer compose) const {
  // Dropping the label's earlier entry keeps at most one composer per label, so repeated calls
  // from LocalizedText do not pile up. Entries of labels that are gone leave too.
  std::erase_if(followers_, [&](const Follower& f) { return !f.label || f.label.get() == &label; });
  followers_.push_back({Ref<RichTextLabel>(&label), std::move(compose), label.text});
}

void LocalizationManager::Unfollow(const RichTextLabel& label) const {
  std::erase_if(followers_, [&](const Follower& f) { return f.label.get() == &label; });
}

void LocalizationManager::RefreshFollowers() {
  std::erase_if(followers_, [](const Follower& f) { return !f.label; });
  // Composers run inside this loop, so they must only build a string: one that localised a label
  // would change followers_ and invalidate the reference in use.
  for (Follower& follower : followers_) {
    RichTextLabel& label = *follower.label;
    if (label.text != follower.shown) continue;  // set otherwise since
    Show(label, follower.compose());
    // Stores the processed text, since that is what the next comparison reads from the label.
    follower.shown = label.text;
  }
}

void LocalizationManager::DumpState(boost::json::object& out) const {
  out["currentLanguage"] = currentLanguage;
  out["isRightToLeft"] = isRightToLeft;
  out["entries"] = localizedText ? localizedText->size() : 0;
}

// Without a manager the text is set once and not followed, so a later language load does not
// update it.
void LocalizeComposed(RichTextLabel* label, LocalizationManager::Composer compose) {
  if (!label || !compose) return;
  if (auto manager = LocalizationManager::instance)
    manager->LocalizeInstanceWithComposer(label, std::move(compose));
  else
    label->text = compose();
}

std::string LocalizedString(const std::string& key) {
  auto manager = LocalizationManager::instance;
  return manager ? manager->GetLocalizedString(key) : key;
}

void LocalizedText::Apply() {
  auto manager = LocalizationManager::instance;
  if (!manager) return;
  if (gameObject().GetComponent<PlainTextLabel>())
    LogError("LocalizedText: TEXT is no more supported: " + gameObject().name);
  if (auto* label = gameObject().GetComponent<RichTextLabel>())
    manager->LocalizeInstanceWithKey(label, key);
}

void LTRScript::Update() {
  auto manager = LocalizationManager::instance;
  if (output && input && manager) manager->LocalizeInstanceWithString(output.get(), input->text);
}

}  // namespace sp
