/*
 * Builds the accessibility tree afresh from the engine on each request, either as JSON for a host
 * to read or as the target of an action, and keeps no tree between calls. What it keeps is a
 * summary of the last look: language, scene names, and the nodes' ids, labels and states.
 * AfterFrame takes a new summary, names the first kind of difference in one word, and stores the
 * summary before it tells the callback.
 */
#include "module/accessibility.h"

#include <algorithm>
#include <boost/json/serialize.hpp>

#include "engine/core/engine.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_access.h"
#include "localisation/localization_manager.h"
#include "localisation/rtl_core.h"

namespace stickerplay {
namespace {

const sp::LocalizationManager* Language() {
  return sp::LocalizationManager::instance.get();
}

sp::AccessOptions Options() {
  sp::AccessOptions options;
  const auto* language = Language();
  options.rightToLeft = language && language->IsRightToLeft();
  // Right-to-left labels hold their text prepared for a reversed line: speak it as written.
  options.spokenText = [](const sp::RichTextLabel& label) {
    const std::string text = label.isRightToLeftText
                                 ? sp::RTLCore::ReverseString(std::string_view(label.text))
                                 : label.text;
    return label.richText ? sp::StripMarkup(text) : text;
  };
  return options;
}

// The string is only compared for equality. A disabled, unselected, checked node without a value
// gives "d-c"; a node with no checked state has "-" in third place, which differs from the "u" of
// an unchecked one.
std::string StateOf(const sp::AccessNode& node) {
  std::string s;
  s += node.disabled ? 'd' : '-';
  s += node.selected ? 's' : '-';
  s += node.checked ? (*node.checked ? 'c' : 'u') : '-';
  if (node.value) s += std::to_string(*node.value);
  return s;
}

}  // namespace

std::string Accessibility::TreeJson() const {
  const int width = engine_.screenWidth(), height = engine_.screenHeight();
  const auto options = Options();
  boost::json::array nodes;
  for (const auto& node : sp::BuildAccessTree(engine_, width, height, options))
    nodes.push_back(sp::AccessNodeJson(node));
  boost::json::object tree;
  const auto* language = Language();
  tree["language"] = language ? language->currentLanguage : "en";
  tree["direction"] = options.rightToLeft ? "rtl" : "ltr";
  tree["width"] = width;
  tree["height"] = height;
  tree["nodes"] = std::move(nodes);
  return boost::json::serialize(tree);
}

bool Accessibility::Perform(uint32_t id, const std::string& action) {
  return sp::PerformAccessAction(engine_, engine_.screenWidth(), engine_.screenHeight(), Options(),
                                 id, action);
}

void Accessibility::SetCallback(std::function<void(const std::string&)> callback) {
  callback_ = std::move(callback);
  // Starts from the present screen, so the first AfterFrame reports only what changed since the
  // callback was set.
  if (callback_) last_ = Look();
}

Accessibility::Seen Accessibility::Look() const {
  Seen seen;
  const auto* language = Language();
  seen.language = language ? language->currentLanguage : "en";
  for (const sp::Scene* scene : engine_.scenes().loadedScenes())
    seen.scenes.push_back(scene->name());
  for (const auto& node :
       sp::BuildAccessTree(engine_, engine_.screenWidth(), engine_.screenHeight(), Options())) {
    seen.ids.push_back(node.id);
    seen.labels.push_back(node.label);
    seen.states.push_back(StateOf(node));
  }
  return seen;
}

void Accessibility::AfterFrame() {
  if (!callback_) return;
  Seen now = Look();
  const char* change = nullptr;
  // At most one notice goes out per frame, and the order here is its priority: a new scene hides a
  // language change in the same frame.
  if (now.scenes != last_.scenes) {
    change = "screen";
  } else if (now.language != last_.language) {
    change = "language";
  } else if (now.ids != last_.ids) {
    // Most of the screen new: another screen; a few elements came or went: its text changed.
    size_t kept = 0;
    for (uint32_t id : now.ids)
      kept += std::find(last_.ids.begin(), last_.ids.end(), id) != last_.ids.end();
    // With 10 ids before and 8 now, 3 kept gives 6 < 10, "screen"; 5 kept gives 10, "text".
    change = 2 * kept < std::max(now.ids.size(), last_.ids.size()) ? "screen" : "text";
  } else if (now.labels != last_.labels) {
    change = "text";
  } else if (now.states != last_.states) {
    change = "state";
  }
  // Stored before the call, because a callback that calls SetCallback refreshes last_, and this
  // older look must not overwrite it.
  last_ = std::move(now);
  if (change) {
    auto callback = callback_;  // the callback may replace itself
    callback(change);
  }
}

}  // namespace stickerplay
