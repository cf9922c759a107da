/*
 * Turns the interface into a flat, ordered list of what a screen reader can speak and act on.
 * BuildAccessTree records the layout walk, makes candidates of its visible nodes, folds the texts
 * inside a control into that control's label and hands the rest to Order. This folding and the
 * search for an item's list rely on the walk giving parents before children. PerformAccessAction
 * builds the list afresh and acts only if the node still offers the action, so whatever takes an
 * action off a node also blocks it. Ids are computed from the hierarchy, so nothing is stored
 * between calls.
 */
#include "engine/ui/ui_access.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "engine/base/json_codec.h"
#include "engine/core/engine.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_controls.h"
#include "engine/ui/ui_layout.h"

namespace sp {
namespace {

// An alpha must be above this to count as visible; used both for the alpha of canvas groups and
// for the colour of a label.
constexpr float kVisibleAlpha = 0.01f;
// Levels the helpers below climb towards the root; an ancestor farther up is not found.
constexpr int kMaxDepth = 256;

// The second child of its parent, named "Label", mixes in "Label#1/" after its ancestors, so twins
// under one parent differ. Renaming or reordering any object on the chain changes the ids of
// everything below it.
uint32_t PathId(const GameObject& object) {
  // FNV-1a over the names and sibling places from the root; 31 bits, so hosts may keep it in a
  // signed int, and never 0.
  std::vector<const GameObject*> chain;
  for (const GameObject* o = &object; o && chain.size() < kMaxDepth; o = o->parent())
    chain.push_back(o);
  uint32_t hash = 2166136261u;
  auto mix = [&](std::string_view bytes) {
    for (char c : bytes) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  };
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const GameObject* o = *it;
    mix(o->name);
    if (const GameObject* parent = o->parent()) {
      const auto& siblings = parent->children();
      auto at = std::find_if(siblings.begin(), siblings.end(),
                             [&](const auto& child) { return child.get() == o; });
      // Two mixes hash as one; "#" + the number made GCC 12 warn of an overlap under -O2.
      mix("#");
      mix(std::to_string(at - siblings.begin()));
    }
    mix("/");
  }
  hash &= 0x7fffffffu;
  return hash ? hash : 1;
}

// Starts at the object itself, so its own `hidden` counts too. A disabled AccessibleElement hides
// nothing.
bool HiddenByAncestor(const GameObject& object) {
  int depth = 0;
  for (const GameObject* o = &object; o && depth < kMaxDepth; o = o->parent(), ++depth)
    if (auto* e = o->GetComponent<AccessibleElement>(); e && e->enabled() && e->hidden) return true;
  return false;
}

// True also when both are the same object.
bool IsAncestor(const GameObject* ancestor, const GameObject* object) {
  int depth = 0;
  for (const GameObject* o = object; o && depth < kMaxDepth; o = o->parent(), ++depth)
    if (o == ancestor) return true;
  return false;
}

// The element that speaks for what lies inside it: the nearest button or slider.
GameObject* ControlAbove(GameObject& object) {
  int depth = 0;
  for (GameObject* o = &object; o && depth < kMaxDepth; o = o->parent(), ++depth) {
    if (auto* b = o->GetComponent<Button>(); b && b->enabled()) return o;
    if (auto* s = o->GetComponent<Slider>(); s && s->enabled()) return o;
  }
  return nullptr;
}

// The upright box around the four transformed corners, since a rotated element has no upright
// edges of its own. An element wholly off the screen is clamped to zero width or height, which
// BuildAccessTree then takes as not visible.
AccessRect ScreenRect(const UiNode& node, int width, int height) {
  const Vec2 corners[] = {
      node.toPixels.Apply(node.min), node.toPixels.Apply({node.max.x, node.min.y}),
      node.toPixels.Apply(node.max), node.toPixels.Apply({node.min.x, node.max.y})};
  Vec2 lo = corners[0], hi = corners[0];
  for (const Vec2& c : corners) {
    lo = glm::min(lo, c);
    hi = glm::max(hi, c);
  }
  lo = glm::clamp(lo, Vec2(0, 0), Vec2(width, height));
  hi = glm::clamp(hi, Vec2(0, 0), Vec2(width, height));
  // Rounds the edges and subtracts, rather than rounding the size, so neighbours that share an
  // edge still meet. Edges at 10.4 and 20.6 give x 10 and width 11.
  const int x0 = int(std::lround(lo.x)), y0 = int(std::lround(lo.y));
  return {x0, y0, int(std::lround(hi.x)) - x0, int(std::lround(hi.y)) - y0};
}

std::string LabelText(const GameObject& object, const AccessOptions& options) {
  if (auto* label = object.GetComponent<RichTextLabel>(); label && label->enabled()) {
    // Written as a negation so that an alpha that is not a number also counts as invisible.
    if (!(label->color.a > kVisibleAlpha)) return {};
    // The hook replaces StripMarkup altogether and is given the label itself, so markup is its own
    // concern.
    if (options.spokenText) return options.spokenText(*label);
    return label->richText ? StripMarkup(label->text) : label->text;
  }
  if (auto* label = object.GetComponent<PlainTextLabel>(); label && label->enabled())
    return label->color.a > kVisibleAlpha ? label->text : std::string();
  return {};
}

// Joins the texts of one control into one phrase: "Play" and then "x2" become "Play, x2". A text
// of nothing but spaces and line breaks adds no comma either.
void Append(std::string& to, const std::string& text) {
  std::string trimmed = text;
  std::replace(trimmed.begin(), trimmed.end(), '\n', ' ');
  if (trimmed.find_first_not_of(' ') == std::string::npos) return;
  if (!to.empty()) to += ", ";
  to += trimmed;
}

struct Candidate {
  AccessNode node;
  size_t drawIndex = 0;
  GameObject* grid = nullptr;  // the list it sits in
  bool ownLabel = false;       // its AccessibleElement names it: inner texts are not spoken
};

// Sorts by centre height, cuts the result into rows and sorts each row sideways. The sorts are
// stable, so elements with equal centres keep their drawing order.
void Order(std::vector<AccessNode>& nodes, bool rightToLeft) {
  auto centreY = [](const AccessNode& n) { return n.rect.y + n.rect.height * 0.5f; };
  auto centreX = [](const AccessNode& n) { return n.rect.x + n.rect.width * 0.5f; };
  std::vector<AccessNode> lists, items;
  // Lists are held back because a container's tall rectangle would pull several rows into one.
  for (auto& n : nodes) (n.role == AccessRole::List ? lists : items).push_back(std::move(n));
  std::stable_sort(items.begin(), items.end(),
                   [&](const auto& a, const auto& b) { return centreY(a) < centreY(b); });
  // A row: the elements whose centres lie within the height of its first one.
  std::vector<AccessNode> ordered;
  // A first element with y 100 and height 40 ends at 140: centres at 120 and 135 share its row,
  // one at 145 starts the next. The end is found before the row is sorted, as sorting may put
  // another element at `start`.
  for (size_t start = 0; start < items.size();) {
    const AccessNode& first = items[start];
    size_t end = start + 1;
    while (end < items.size() && centreY(items[end]) < first.rect.y + first.rect.height) ++end;
    std::stable_sort(items.begin() + long(start), items.begin() + long(end),
                     [&](const auto& a, const auto& b) {
                       return rightToLeft ? centreX(a) > centreX(b) : centreX(a) < centreX(b);
                     });
    for (size_t i = start; i < end; ++i) ordered.push_back(std::move(items[i]));
    start = end;
  }
  // A list comes just before its first item.
  for (auto& list : lists) {
    auto at = std::find_if(ordered.begin(), ordered.end(),
                           [&](const AccessNode& n) { return n.list == list.id; });
    ordered.insert(at, std::move(list));
  }
  // A gauge without a label of its own is named by the text just before it in its row.
  for (size_t i = 1; i < ordered.size(); ++i) {
    AccessNode& gauge = ordered[i];
    const AccessNode& text = ordered[i - 1];
    if ((gauge.role != AccessRole::Slider && gauge.role != AccessRole::Progress) ||
        !gauge.label.empty() || text.role != AccessRole::Text)
      continue;
    // The element before may belong to the row above, so the text must also span the gauge's
    // centre height.
    const float y = centreY(gauge);
    if (y < text.rect.y || y > text.rect.y + text.rect.height) continue;
    gauge.label = text.label;
    // The text is dropped so that it is not read twice. The gauge moves down to i - 1, and the
    // step back lets the loop go on with the element after it; both references are stale from
    // here.
    ordered.erase(ordered.begin() + long(i - 1));
    --i;
  }
  nodes = std::move(ordered);
}

// One press moves a tenth of the range, 0.1 for 0 to 1, or a whole step where fractions would be
// rounded away.
float SliderStep(const Slider& slider) {
  if (slider.wholeNumbers()) return 1;
  return (slider.maxValue() - slider.minValue()) / 10;
}

}  // namespace

const char* AccessRoleName(AccessRole role) {
  switch (role) {
    case AccessRole::Button:
      return "button";
    case AccessRole::Text:
      return "text";
    case AccessRole::Image:
      return "image";
    case AccessRole::Slider:
      return "slider";
    case AccessRole::Progress:
      return "progress";
    case AccessRole::List:
      return "list";
  }
  return "text";
}

// Calls Label(), so a `speak` function runs here and the dump shows the text as it is now. Flags
// and optional values appear only when set.
void AccessibleElement::DumpState(boost::json::object& out) const {
  out["role"] = AccessRoleName(role);
  out["label"] = Label();
  if (selected) out["selected"] = true;
  if (disabled) out["disabled"] = true;
  if (checked) out["checked"] = *checked;
  if (value) out["value"] = JsonFloat(*value);
  if (hidden) out["hidden"] = true;
}

// Drops everything from a '<' to the next '>', whether or not it is a known tag: "<b>Hi</b>" gives
// "Hi". A '<' with no '>' after it is kept, so "a < b" is unchanged.
std::string StripMarkup(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '<') {
      const size_t close = text.find('>', i);
      if (close != std::string_view::npos) {
        // The loop's own increment then steps past the '>'.
        i = close;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

std::vector<AccessNode> BuildAccessTree(Engine& engine, int width, int height,
                                        const AccessOptions& options) {
  // The walk is stored first because `covered` must look at elements drawn after the one in
  // question.
  std::vector<UiNode> walk;
  WalkInterface(engine, width, height, [&](const UiNode& node) { walk.push_back(node); });

  // Covered: a later element that takes rays lies over its centre, as it would take a tap there.
  auto covered = [&](size_t index, const AccessRect& r) {
    const Vec2 centre{r.x + r.width * 0.5f, r.y + r.height * 0.5f};
    // Runs from the last element drawn down to index + 1. What lies inside the element is passed
    // over, as a button's own label does not cover it. Alpha is not asked, so an invisible graphic
    // that takes rays covers as well.
    for (size_t j = walk.size(); j-- > index + 1;) {
      const UiNode& above = walk[j];
      if (IsAncestor(walk[index].object, above.object)) continue;
      if (above.blocksRaycasts && TakesRays(*above.object) && above.Contains(centre)) return true;
    }
    return false;
  };

  // Holds indices, not pointers, because `candidates` moves its contents as it grows.
  std::unordered_map<const GameObject*, size_t> candidateOf;
  std::vector<Candidate> candidates;
  auto visible = [&](const UiNode& n, const AccessRect& r) {
    return n.alpha > kVisibleAlpha && r.width > 0 && r.height > 0;
  };

  for (size_t i = 0; i < walk.size(); ++i) {
    const UiNode& n = walk[i];
    GameObject& o = *n.object;
    if (HiddenByAncestor(o)) continue;
    const AccessRect rect = ScreenRect(n, width, height);
    if (!visible(n, rect)) continue;
    auto* element = o.GetComponent<AccessibleElement>();
    // From here on a disabled AccessibleElement is the same as none.
    if (element && !element->enabled()) element = nullptr;
    auto* button = o.GetComponent<Button>();
    auto* slider = o.GetComponent<Slider>();
    auto* grid = o.GetComponent<GridLayoutGroup>();

    AccessNode node;
    node.id = PathId(o);
    node.rect = rect;
    node.object = &o;
    Candidate c;
    // The first matching branch decides the role: button, slider, list, labelled element, then
    // plain text. An object with both a button and a slider is therefore a button.
    const bool isControl = (button && button->enabled()) || (slider && slider->enabled());
    if (button && button->enabled()) {
      node.role = AccessRole::Button;
      // A canvas group that stops input or lets rays through keeps taps from the button as well,
      // so it is listed as disabled and without an action.
      node.disabled = !button->interactable || !n.interactable || !n.blocksRaycasts;
      if (!node.disabled) node.actions = {"activate"};
    } else if (slider && slider->enabled()) {
      // One the user cannot move only shows a value: a gauge.
      const bool moves = slider->interactable && n.interactable && n.blocksRaycasts;
      node.role = moves ? AccessRole::Slider : AccessRole::Progress;
      node.value = slider->value();
      node.minValue = slider->minValue();
      node.maxValue = slider->maxValue();
      if (moves) node.actions = {"increase", "decrease"};
    } else if (grid && grid->enabled()) {
      node.role = AccessRole::List;
    } else if (element && !element->Label().empty()) {
      node.role = element->role;
      node.value = element->value;
      // A bar that fills shows its progress by how far it is filled.
      if (auto* bar = o.GetComponent<Image>();
          !node.value && bar && node.role == AccessRole::Progress)
        node.value = bar->fillAmount;
    } else {
      const std::string text = LabelText(o, options);
      // Objects with nothing to say, such as plain containers and backgrounds, end here.
      if (text.empty()) continue;
      node.role = AccessRole::Text;
      node.label = text;
    }
    if (element) {
      if (std::string spoken = element->Label(); !spoken.empty()) {
        node.label = std::move(spoken);
        // Only a control is marked, since only controls collect the texts inside them.
        c.ownLabel = isControl;
      }
      node.selected = element->selected;
      node.checked = element->checked;
      if (element->disabled) {
        node.disabled = true;
        // Without actions, PerformAccessAction refuses the element.
        node.actions.clear();
      }
    }

    // Inside a button or slider, texts and pictures speak as part of it.
    GameObject* control = o.parent() ? ControlAbove(*o.parent()) : nullptr;
    if (!isControl && control) {
      auto it = candidateOf.find(control);
      // If the control itself was left out, being hidden or covered, its texts go with it rather
      // than standing alone.
      if (it != candidateOf.end() && !candidates[it->second].ownLabel)
        Append(candidates[it->second].node.label, node.label);
      continue;
    }
    // A list is exempt because something over its middle need not cover its items; each of those
    // is tested by itself.
    if (node.role != AccessRole::List && covered(i, rect)) continue;
    // Climbs to the nearest list, so an item of a nested list belongs to the inner one.
    for (GameObject* p = o.parent(); p; p = p->parent())
      if (auto it = candidateOf.find(p);
          it != candidateOf.end() && candidates[it->second].node.role == AccessRole::List) {
        c.grid = p;
        node.list = candidates[it->second].node.id;
        break;
      }
    c.node = std::move(node);
    c.drawIndex = i;
    candidateOf[&o] = candidates.size();
    candidates.push_back(std::move(c));
  }

  std::vector<AccessNode> nodes;
  for (auto& c : candidates) {
    if (c.node.role == AccessRole::Button && c.node.label.empty()) continue;  // says nothing
    // A list stays only if some candidate names it. Items come after their list in `candidates`,
    // so their nodes have not been moved out yet when it looks for them.
    if (c.node.role == AccessRole::List &&
        std::none_of(candidates.begin(), candidates.end(),
                     [&](const Candidate& item) { return item.node.list == c.node.id; }))
      continue;
    nodes.push_back(std::move(c.node));
  }
  Order(nodes, options.rightToLeft);
  return nodes;
}

// Id, role, label, rect and actions are present in each object, with `actions` an empty array if
// there are none; the other keys appear only when set. The rect is x, y, width, height.
boost::json::object AccessNodeJson(const AccessNode& node) {
  boost::json::object out;
  out["id"] = node.id;
  out["role"] = AccessRoleName(node.role);
  out["label"] = node.label;
  out["rect"] = boost::json::array{node.rect.x, node.rect.y, node.rect.width, node.rect.height};
  if (node.disabled) out["disabled"] = true;
  if (node.selected) out["selected"] = true;
  if (node.checked) out["checked"] = *node.checked;
  if (node.value) out["value"] = JsonFloat(*node.value);
  if (node.minValue) out["min"] = JsonFloat(*node.minValue);
  if (node.maxValue) out["max"] = JsonFloat(*node.maxValue);
  if (node.list) out["list"] = *node.list;
  boost::json::array actions;
  for (const auto& a : node.actions) actions.emplace_back(a);
  out["actions"] = std::move(actions);
  return out;
}

bool PerformAccessAction(Engine& engine, int width, int height, const AccessOptions& options,
                         uint32_t id, std::string_view action) {
  // Resolves the id against the interface as it is now, so an element that has since vanished,
  // been covered or been disabled gives false.
  const auto nodes = BuildAccessTree(engine, width, height, options);
  auto it = std::find_if(nodes.begin(), nodes.end(), [&](const auto& n) { return n.id == id; });
  if (it == nodes.end() ||
      std::find(it->actions.begin(), it->actions.end(), action) == it->actions.end())
    return false;
  GameObject& object = *it->object;
  bool done = false;
  if (action == "activate") {
    // The result is what Press returns, so a press that the button refuses reports false.
    if (auto* button = object.GetComponent<Button>())
      Engine::Guard("Button.onClick (" + object.name + ")", [&] { done = button->Press(); });
  } else if (auto* slider = object.GetComponent<Slider>()) {
    // The check above lets through only actions the node lists, so for a slider anything but
    // "increase" is "decrease".
    const float step = SliderStep(*slider) * (action == "increase" ? 1.0f : -1.0f);
    Engine::Guard("Slider.onValueChanged (" + object.name + ")",
                  [&] { slider->SetValue(slider->value() + step); });
    // True even when the value could not move: at 0.95 of 0 to 1 an increase asks for 1.05 and
    // stores 1, and another one leaves it there.
    done = true;
  }
  return done;
}

}  // namespace sp
