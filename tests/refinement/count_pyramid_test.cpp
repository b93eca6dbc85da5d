// Tests of the levels a count fit of N beads is folded in (the fit itself is
// tested through the tool: tests/run/counts_run_test.cpp, interrupt_test.cpp).
#include <gtest/gtest.h>

#include <vector>

#include "refinement/count_pyramid.h"

namespace {

TEST(CountLevelFactors, FourBeadsABeadFromFourHundredBeads) {
  struct Case {
    int beads;
    std::vector<int> factors;
  };
  const Case cases[] = {{1, {1}}, {399, {1}}, {400, {4, 1}}, {100000, {4, 1}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.beads);
    EXPECT_EQ(count_level_factors(c.beads), c.factors);
  }
}

}  // namespace
