/*
 * Checks SP_ASSERT in both kinds of build: with NDEBUG its condition is not even evaluated, while
 * without it a false condition ends the process with a message naming the rule, expression and
 * place.
 */
#include "engine/base/debug_assert.h"

#include <gtest/gtest.h>

namespace sp {
namespace {

TEST(DebugAssert, HoldingRuleRunsItsConditionOnlyInDebugBuilds) {
  int evaluations = 0;
  SP_ASSERT(++evaluations == 1, "the condition runs once");
#ifdef NDEBUG
  EXPECT_EQ(evaluations, 0);
#else
  EXPECT_EQ(evaluations, 1);
#endif
}

TEST(DebugAssertDeathTest, BrokenRuleStopsNamingItself) {
#ifdef NDEBUG
  GTEST_SKIP() << "assertions are compiled out of release builds";
#else
  int held = 2;
  EXPECT_DEATH(
      SP_ASSERT(held == 3, "held is three"),
      "stickerplay: broken rule: held is three \\(held == 3\\) at .*debug_assert_test.cpp:");
#endif
}

}  // namespace
}  // namespace sp
