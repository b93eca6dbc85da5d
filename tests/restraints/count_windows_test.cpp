// Tests of the windowed counts of sparse contacts, by hand: the widest window
// for each wish exponent, the windows' widths along a counted diagonal and
// the mean counts of windows cut by the diagonal, a lone count spread over
// a whole window, and masked beads taking no share.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "restraints/count_windows.h"

namespace {

double count_of(const std::vector<WindowedCount>& counts, int a, int b) {
  for (const WindowedCount& c : counts)
    if (c.a == a && c.b == b) return c.count;
  return 0.0;
}

TEST(CountWindows, WidestWindowNarrowsWithASteeperWish) {
  // The pairs of the widest window at alpha are at most 15^(2 / (3 alpha)):
  // 91.2 at 0.4 (9 x 9), 37.0 at 0.5 (5 x 5), 6.1 at 1 (3 x 3, the least).
  struct Case {
    double alpha;
    int widest;
  };
  for (const Case c : {Case{1.0 / 3.0, 7}, Case{0.1, 7}, Case{0.4, 4}, Case{0.5, 2}, Case{1.0, 1}, Case{2.0, 1}}) {
    SCOPED_TRACE(c.alpha);
    EXPECT_EQ(count_windows::widest_for(c.alpha), c.widest);
  }
}

TEST(CountWindows, ACountedDiagonalKeepsItsCountsAndWidensAwayFromIt) {
  // Ten beads, each adjacent pair counted once. Separation 1: all counted,
  // no window. Separation 2: one pair of 24 at separations 1 to 3 counted
  // (9 of 24) fills 9 x 9 / 24 = 3.4 of a 3 x 3 window; separation 4: none
  // at 2 to 6 in a 3 x 3, 9 of 44 at 1 to 8 in a 5 x 5 window.
  const int n = 10;
  std::vector<WindowedCount> read;
  for (int i = 0; i + 1 < n; ++i) read.push_back({i, i + 1, 1.0});
  const std::vector<int> half = window_half_widths(read, n, 7);
  ASSERT_EQ(half.size(), 10u);
  EXPECT_EQ(half[1], 0);
  EXPECT_EQ(half[2], 1);
  EXPECT_EQ(half[3], 1);
  EXPECT_EQ(half[4], 2);

  const std::vector<WindowedCount> counts = windowed_counts(read, n, 7, [](int, int, const WindowedCount&) { return true; });
  struct Case {
    int a, b;
    double count;
  };
  // (0, 2): pairs a < b of a 0..1, b 1..3 (5), two counted; (0, 3): a 0..1,
  // b 2..4 (6), one counted; (0, 4): a 0..2, b 2..6 (14), two counted.
  for (const Case c : {Case{0, 1, 1.0}, Case{4, 5, 1.0}, Case{0, 2, 2.0 / 5.0}, Case{0, 3, 1.0 / 6.0},
                       Case{0, 4, 2.0 / 14.0}}) {
    SCOPED_TRACE(testing::Message() << c.a << " " << c.b);
    EXPECT_NEAR(count_of(counts, c.a, c.b), c.count, 1e-12);
  }
  for (std::size_t k = 1; k < counts.size(); ++k) {
    EXPECT_TRUE(counts[k - 1].a < counts[k].a || (counts[k - 1].a == counts[k].a && counts[k - 1].b < counts[k].b));
  }
}

TEST(CountWindows, ALoneCountSpreadsOverItsWholeWindow) {
  // One count of 9 far from the diagonal: no window of 15 x 15 pairs holds
  // one counted pair on average, so each of its 225 pairs takes 9 / 225;
  // with bead 22 masked, the 15 pairs of that bead take nothing.
  const std::vector<WindowedCount> read = {{20, 60, 9.0}};
  for (const bool mask : {false, true}) {
    SCOPED_TRACE(mask);
    const std::vector<WindowedCount> counts =
        windowed_counts(read, 100, 7, [&](int a, int b, const WindowedCount&) { return !mask || (a != 22 && b != 22); });
    ASSERT_EQ(counts.size(), mask ? 210u : 225u);
    double sum = 0.0;
    for (const WindowedCount& c : counts) {
      EXPECT_LE(std::abs(c.a - 20), 7);
      EXPECT_LE(std::abs(c.b - 60), 7);
      EXPECT_NEAR(c.count, 0.04, 1e-15);
      sum += c.count;
    }
    EXPECT_NEAR(sum, mask ? 8.4 : 9.0, 1e-12);
  }
}

}  // namespace
