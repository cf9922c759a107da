/*
 * Runs a state machine keyed by names. Setting a parameter stores it and hands the value to
 * Follow, which takes the first matching rule to Enter; Play checks the name and calls Enter
 * directly. Enter is where the state changes, the bound screens switch and then the handlers are
 * called, so a handler finds the screens already in place. Parameters and screens sit in plain
 * lists searched from the front.
 */
#include "engine/ui/animator.h"

#include <algorithm>

#include "engine/base/debug_assert.h"

namespace sp {

namespace {
template <class T>
T* Find(std::vector<std::pair<std::string, T>>& list, const std::string& name) {
  for (auto& [key, value] : list)
    if (key == name) return &value;
  return nullptr;
}
template <class T>
const T* Find(const std::vector<std::pair<std::string, T>>& list, const std::string& name) {
  for (auto& [key, value] : list)
    if (key == name) return &value;
  return nullptr;
}
bool Contains(const std::vector<std::string>& list, const std::string& name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}
[[maybe_unused]] std::string Listed(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names) out += (out.empty() ? "\"" : ", \"") + name + "\"";
  return out;
}
}  // namespace

void Animator::SetInteger(const std::string& name, int value) {
  if (int* v = Find(ints_, name))
    *v = value;
  else
    ints_.emplace_back(name, value);
  Follow(name, value);
}

int Animator::GetInteger(const std::string& name) const {
  const int* v = Find(ints_, name);
  return v ? *v : 0;
}

void Animator::SetBool(const std::string& name, bool value) {
  if (bool* v = Find(bools_, name))
    *v = value;
  else
    bools_.emplace_back(name, value);
  // Booleans are stored apart from integers but meet the same rules, so a rule with value 1 fires
  // on true and one with value 0 on false.
  Follow(name, value ? 1 : 0);
}

bool Animator::GetBool(const std::string& name) const {
  const bool* v = Find(bools_, name);
  return v && *v;
}

void Animator::Play(const std::string& state) {
  SP_ASSERT(Knows(state), "an animator plays only its own states");
  Enter(state);
}

void Animator::SetEntryState(const std::string& state) {
  // Sets the state without going through Enter, so the screens follow but no handler is called.
  state_ = entry_ = state;
  RefreshScreens();
}

void Animator::AddStates(std::initializer_list<const char*> states) {
  added_.insert(added_.end(), states.begin(), states.end());
}

bool Animator::Knows(const std::string& state) const {
  if (rules.empty() && added_.empty()) return true;  // an animator that lists no states
  if (state == entry_ || Contains(added_, state)) return true;
  return std::any_of(rules.begin(), rules.end(), [&](const Rule& r) { return r.state == state; });
}

void Animator::BindScreen(const std::string& state, GameObject& screen) {
  SP_ASSERT(Knows(state), "a screen is bound to a state of its animator");
  screens_.emplace_back(state, Ref<GameObject>(&screen));
  RefreshScreens();
}

std::vector<std::string> Animator::StatesWithoutScreen() const {
  std::vector<std::string> missing;
  // Keeps the order of followed_; the check against `missing` lists a state once even if it was
  // followed twice.
  for (const std::string& state : followed_)
    if (!Find(screens_, state) && !Contains(screenless_, state) && !Contains(missing, state))
      missing.push_back(state);
  return missing;
}

void Animator::Awake() {
  SP_ASSERT(StatesWithoutScreen().empty(),
            "every followed state of the animator on \"" + gameObject().name +
                "\" has a screen or shows none; without one: " + Listed(StatesWithoutScreen()));
}

void Animator::RefreshScreens() {
  // A screen bound to several states has one entry for each, so every entry looks through the
  // whole list before switching it. With a screen bound to A and B and A current, judging entry B
  // alone would hide what entry A had just shown.
  for (auto& entry : screens_) {
    GameObject* s = entry.second.get();
    if (!s) continue;
    bool shown = false;
    for (auto& [bound, other] : screens_)
      if (other.get() == s && bound == state_) shown = true;
    s->SetActive(shown);
  }
}

void Animator::Follow(const std::string& parameter, int value) {
  for (const Rule& rule : rules)
    if (rule.parameter == parameter && rule.value == value &&
        (rule.from.empty() || rule.from == state_)) {
      std::string next = rule.state;  // a handler may change the rules
      Enter(next);
      // Stops at the first match, and must not go on looping, since the handlers run by Enter may
      // have changed the rules.
      return;
    }
}

void Animator::Enter(const std::string& state) {
  // Entering the current state does nothing, so handlers hear real changes only.
  if (state == state_) return;
  state_ = state;
  RefreshScreens();
  // Works on a copy, so a handler may add or remove handlers during the calls. The state is passed
  // by reference: if one handler moves it on, those after it receive the newer name.
  auto handlers = onStateChanged;
  for (auto& h : handlers) h(state_);
}

void Animator::DumpState(boost::json::object& out) const {
  out["state"] = state_;
  boost::json::object ints, bools;
  for (auto& [name, value] : ints_) ints[name] = value;
  for (auto& [name, value] : bools_) bools[name] = value;
  out["integers"] = std::move(ints);
  out["booleans"] = std::move(bools);
}

}  // namespace sp
