/*
 * Reports a failed SP_ASSERT on stderr and ends the process.
 */
#include "engine/base/debug_assert.h"

#include <cstdio>
#include <cstdlib>

namespace sp {

void AssertionFailed(std::string_view condition, std::string_view message, std::string_view file,
                     int line) {
  // Views need not end in a zero byte, so each is printed by its length.
  std::fprintf(stderr, "stickerplay: broken rule: %.*s (%.*s) at %.*s:%d\n",
               static_cast<int>(message.size()), message.data(), static_cast<int>(condition.size()),
               condition.data(), static_cast<int>(file.size()), file.data(), line);
  // abort need not flush streams.
  std::fflush(stderr);
  std::abort();
}

}  // namespace sp
