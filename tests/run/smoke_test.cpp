// The tool runs end to end on the bundled sample.
#include <gtest/gtest.h>

#include "support/run_binary.h"

TEST(Smoke, SingleStageRunOnTheSample) {
  RunResult r = run_tool({"-i", example_contacts_path(), "-res", "1", "-seed", "3"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(r.has_file("none1"));
  EXPECT_TRUE(r.has_file("delta_matrix_out"));
}
