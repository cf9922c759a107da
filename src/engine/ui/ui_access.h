#pragma once
// What a screen reader sees of the interface: the visible elements a person can read or use, in
// reading order, each with a role, a spoken label, its state, its rectangle on the screen and
// the actions it takes. Built from the same layout walk that draws and hit-tests, so an element
// is in the tree exactly when it shows, and activating it is the tap it stands for.
#include <boost/json/object.hpp>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/object.h"

namespace sp {

class Engine;
class RichTextLabel;

enum class AccessRole { Button, Text, Image, Slider, Progress, List };
const char* AccessRoleName(AccessRole role);

// Put on an element whose meaning is in its picture (a die face, a crest, a sticker) to give it a
// spoken label, or on a button or slider to speak this label instead of its texts. `disabled`
// marks a button that refuses what a tap asks (a locked tile); `hidden` leaves a decorative
// element and its texts out.
class AccessibleElement : public Component {
 public:
  SP_COMPONENT(AccessibleElement)
  AccessRole role = AccessRole::Image;
  std::string label;
  // When set, says the label each time the tree is read, so a text the scene localised follows a
  // language switch; `label` is then unused.
  std::function<std::string()> speak;
  bool selected = false;
  bool disabled = false;
  std::optional<bool> checked;
  std::optional<float> value;  // a progress between 0 and 1; unset, an image's fill amount
  bool hidden = false;
  std::string Label() const { return speak ? speak() : label; }
  void DumpState(boost::json::object& out) const override;
};

struct AccessRect {
  int x = 0, y = 0, width = 0, height = 0;  // screen pixels, origin top-left, y down
};

struct AccessNode {
  uint32_t id = 0;  // stable while the element keeps its place in the hierarchy
  AccessRole role = AccessRole::Text;
  std::string label;
  bool disabled = false;
  bool selected = false;
  std::optional<bool> checked;
  std::optional<float> value, minValue, maxValue;
  AccessRect rect;
  std::vector<std::string> actions;  // "activate", "increase", "decrease"
  std::optional<uint32_t> list;      // the list it is an item of
  GameObject* object = nullptr;
};

struct AccessOptions {
  bool rightToLeft = false;
  // The text a label speaks; default: its text without markup.
  std::function<std::string(const RichTextLabel&)> spokenText;
};

// The tree of a `width` x `height` screen, in reading order: rows from the top, and within a
// row from the left (from the right when rightToLeft).
std::vector<AccessNode> BuildAccessTree(Engine& engine, int width, int height,
                                        const AccessOptions& options);

boost::json::object AccessNodeJson(const AccessNode& node);

// Does what `action` names to the element `id` of the tree as it is now; false when there is no
// such element, or it does not take that action or refused it.
bool PerformAccessAction(Engine& engine, int width, int height, const AccessOptions& options,
                         uint32_t id, std::string_view action);

// A label's text with rich-text markup (<b>, <color=...>) taken out.
std::string StripMarkup(std::string_view text);

}  // namespace sp
