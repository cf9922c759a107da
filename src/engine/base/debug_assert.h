#pragma once
// SP_ASSERT(condition, message): a rule of the engine's own making that must hold. A debug build
// stops at the first broken one, naming it, the file and the line; a release build compiles the
// check away without evaluating it. Never for what a host, a server or a file sends: that is
// input, and gets an error line.
#include <string_view>

namespace sp {

// Writes "stickerplay: broken rule: <message> (<condition>) at <file>:<line>" to stderr, aborts.
[[noreturn]] void AssertionFailed(std::string_view condition, std::string_view message,
                                  std::string_view file, int line);

}  // namespace sp

#ifdef NDEBUG
// sizeof keeps the names in the condition used without running it.
#define SP_ASSERT(condition, message) static_cast<void>(sizeof(!(condition)))
#else
#define SP_ASSERT(condition, message) \
  ((condition) ? static_cast<void>(0) \
               : ::sp::AssertionFailed(#condition, message, __FILE__, __LINE__))
#endif
