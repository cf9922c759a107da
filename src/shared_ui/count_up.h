#pragma once
// Counts the last number of a label's text up to the value code wrote, instead of jumping to it:
// a score that grows where the player is looking. A smaller number (a new game) shows at once.
#include <string>

#include "engine/core/object.h"

namespace sp {

class CountUpNumber : public Component {
 public:
  SP_COMPONENT(CountUpNumber)
  static constexpr double kSeconds = 0.6;
  void LateUpdate() override;
  // Counting, every frame; else only a new text starts it.
  double NextFrameIn() const override { return startedAt_ >= 0 ? 0 : kNoFrame; }

 private:
  std::string final_;    // the text as code wrote it
  std::string written_;  // what this component last put in the label
  long from_ = 0, to_ = 0, shown_ = 0;
  double startedAt_ = -1;
};

}  // namespace sp
