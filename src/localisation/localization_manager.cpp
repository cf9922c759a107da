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
}

std::string LocalizationManager::GetLocalizedString(const std::string& key) const {
  if (localizedText)
    if (const auto* value = localizedText->Find(key)) return value->value_or("");
  return key;
}

bool LocalizationManager::LocalizeInstanceWithKey(RichTextLabel* label,
                                                  const std::string& key) const {
  if (!label) return false;
  return LocalizeInstanceWithString(label, GetLocalizedString(key));
}

bool LocalizationManager::LocalizeInstanceWithString(RichTextLabel* label,
                                                     const std::string& text) const {
  if (!label) return false;
  bool reverse = RTLCore::NeedsReversing(std::string_view(text));
  label->text = reverse ? RTLCore::ReverseString(std::string_view(text)) : text;
  label->isRightToLeftText = reverse;
  return true;
}

void LocalizationManager::DumpState(boost::json::object& out) const {
  out["currentLanguage"] = currentLanguage;
  out["isRightToLeft"] = isRightToLeft;
  out["entries"] = localizedText ? localizedText->size() : 0;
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
