#pragma once
// Screens driven by parameters. The scene sets rules that name the state a parameter value
// leads to, and binds screens to states; scripts set parameters and read the state by name.
// Setting a parameter (even to the value it has) moves to the state of the first rule for that
// parameter and value whose `from` is empty or the current state; without such a rule the state
// stays. Rules take effect at once, so a dump between frames shows the new state.
//
// A scene's state machine binds by type: FollowStates takes the states from a described
// enumeration, and BindScreen takes its members, so a misspelt state does not compile. Each
// member's state is named by AnimatorStateName(member), declared beside the enumeration.
// Animators whose states belong to no enumeration (a hint shown or hidden, a player's
// animations) name them as text.
#include <concepts>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/base/enum_name.h"
#include "engine/core/object.h"

namespace sp {

template <class E>
concept AnimatorStates = DescribedEnum<E> && requires(E member) {
  { AnimatorStateName(member) } -> std::convertible_to<std::string>;
};

// "03_Play" for GSState_Play = 3: the value in two digits and the member's name after its
// enumeration's prefix (up to the first '_'). A common AnimatorStateName.
template <DescribedEnum E>
std::string NumberedStateName(E member) {
  char number[16];
  std::snprintf(number, sizeof number, "%02d_", static_cast<int>(member));
  const std::string_view name = EnumName(member, "");
  return number + std::string(name.substr(name.find('_') + 1));
}

class Animator : public Component {
 public:
  SP_COMPONENT(Animator)
  struct Rule {
    std::string parameter;  // an integer parameter, or a boolean one read as 0 / 1
    int value = 0;
    std::string state;
    std::string from;  // empty: from any state
  };
  std::vector<Rule> rules;

  void SetInteger(const std::string& name, int value);
  int GetInteger(const std::string& name) const;  // 0 when never set
  void SetBool(const std::string& name, bool value);
  bool GetBool(const std::string& name) const;  // false when never set
  // Jumps straight to the state, whatever the parameters say.
  void Play(const std::string& state);
  const std::string& currentStateName() const { return state_; }
  bool IsInState(const std::string& state) const { return state_ == state; }
  // The state before any rule or Play (the scene's entry state).
  void SetEntryState(const std::string& state);
  // States entered only by Play, so that screens can be bound to them.
  void AddStates(std::initializer_list<const char*> states);

  // A bound screen is active exactly while one of the states it is bound to is current. Once
  // an animator has rules or added states, binding or playing a name that is none of them (nor
  // the entry state) breaks a rule of the scene.
  void BindScreen(const std::string& state, GameObject& screen);
  // Called after every change of state, with the new state.
  std::vector<std::function<void(const std::string&)>> onStateChanged;

  // One rule per member of E: `parameter` set to the member's value leads to the member's
  // state. The animator starts in `entry`'s state. Each of these states needs a screen, or
  // ShowsNoScreen, by the time the scene wakes: debug builds stop at one without.
  template <AnimatorStates E>
  void FollowStates(const std::string& parameter, E entry) {
    for (E member : EnumMembers<E>()) {
      std::string state = AnimatorStateName(member);
      rules.push_back({parameter, static_cast<int>(member), state, ""});
      followed_.push_back(std::move(state));
    }
    SetEntryState(AnimatorStateName(entry));
  }
  template <AnimatorStates E>
  void BindScreen(E state, GameObject& screen) {
    BindScreen(std::string(AnimatorStateName(state)), screen);
  }
  template <AnimatorStates E>
  void BindScreen(std::initializer_list<E> states, GameObject& screen) {
    for (E state : states) BindScreen(state, screen);
  }
  // A followed state in which none of this animator's screens shows.
  template <AnimatorStates E>
  void ShowsNoScreen(E state) {
    screenless_.push_back(AnimatorStateName(state));
  }
  template <AnimatorStates E>
  void Play(E state) {
    Play(std::string(AnimatorStateName(state)));
  }
  // The followed states that have neither a screen nor ShowsNoScreen, in enumeration order.
  std::vector<std::string> StatesWithoutScreen() const;

  void Awake() override;
  void DumpState(boost::json::object& out) const override;

 private:
  bool Knows(const std::string& state) const;
  void Follow(const std::string& parameter, int value);
  void Enter(const std::string& state);
  void RefreshScreens();
  std::vector<std::pair<std::string, int>> ints_;
  std::vector<std::pair<std::string, bool>> bools_;
  std::string state_;
  std::string entry_;
  std::vector<std::string> added_;
  std::vector<std::string> followed_;
  std::vector<std::string> screenless_;
  std::vector<std::pair<std::string, Ref<GameObject>>> screens_;
};

}  // namespace sp
