/*
 * Each late update compares the label's text with what this component last put there; a difference
 * means other code wrote a new text, and its last number becomes the target. While a count runs,
 * the text is rebuilt from the stored final text with just that number replaced, so the words
 * around it stay. Every write to the label must also go into written_, or the next frame would
 * take the component's own output for a new target.
 */
#include "shared_ui/count_up.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "engine/core/engine.h"
#include "engine/ui/ui.h"

namespace sp {
namespace {

struct NumberAt {
  size_t begin = 0, end = 0;
  long value = 0;
};

// Right-to-left text is stored reordered for display, its digits reversed with the rest.
std::string InReadingOrder(std::string digits, bool rightToLeft) {
  if (rightToLeft) std::reverse(digits.begin(), digits.end());
  return digits;
}

std::optional<NumberAt> LastNumber(const std::string& text, bool rightToLeft) {
  const size_t last = text.find_last_of("0123456789");
  if (last == std::string::npos) return std::nullopt;
  size_t first = last;
  while (first > 0 && text[first - 1] >= '0' && text[first - 1] <= '9') --first;
  if (last - first > 9) return std::nullopt;  // not a score
  return NumberAt{first, last + 1,
                  std::stol(InReadingOrder(text.substr(first, last + 1 - first), rightToLeft))};
}

}  // namespace

void CountUpNumber::LateUpdate() {
  auto* label = gameObject().GetComponent<RichTextLabel>();
  if (!label) return;
  const double now = gameObject().engine().time();
  if (label->text != written_) {
    final_ = written_ = label->text;
    const auto number = LastNumber(final_, label->isRightToLeftText);
    const long value = number ? number->value : 0;
    if (value > shown_) {
      // A rise during a running count continues from the number on screen.
      from_ = shown_;
      to_ = value;
      startedAt_ = now;
    } else {
      shown_ = value;
      startedAt_ = -1;
    }
  }
  if (startedAt_ < 0) return;
  const double t = (now - startedAt_) / kSeconds;
  const auto number = LastNumber(final_, label->isRightToLeftText);
  if (t >= 1 || !number) {
    label->text = written_ = final_;
    shown_ = to_;
    startedAt_ = -1;
    return;
  }
  const double eased = 1 - (1 - t) * (1 - t);  // fast first, settling on the value
  // From 100 to 200, halfway through the time, eased is 0.75 and 175 shows.
  shown_ = from_ + std::lround((to_ - from_) * eased);
  std::string text = final_;
  text.replace(number->begin, number->end - number->begin,
               InReadingOrder(std::to_string(shown_), label->isRightToLeftText));
  label->text = written_ = text;
}

}  // namespace sp
