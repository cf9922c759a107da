#pragma once
// The game timer display: whole seconds left in a label, and two bars that fill and empty in
// opposite directions as the time runs out.
#include <cstdint>
#include <functional>

#include "engine/core/object.h"
#include "engine/core/ref.h"
#include "engine/ui/ui.h"

namespace sp {

class Countdown : public Component {
 public:
  SP_COMPONENT(Countdown)

  Ref<RichTextLabel> label;  // whole seconds left
  Ref<Image> incLine;        // fill 0 -> 1 as time passes
  Ref<Image> decLine;        // fill 1 -> 0 as time passes
  std::int32_t duration = 0;
  double startTime = 0;  // game time; double so that long sessions keep exact seconds
  bool mRunning = false;
  std::function<void()> completionCallback;

  // (Re)starts with these values, running or not; the previous completion is dropped.
  void StarCountdown(int seconds, std::function<void()> completion);

  // Nothing happens at start; the display is the scene's until the first StarCountdown.
  void Update() override;
  // The bars move every frame while it runs.
  double NextFrameIn() const override { return mRunning ? 0 : kNoFrame; }
  void DumpState(boost::json::object& out) const override;
};

}  // namespace sp
