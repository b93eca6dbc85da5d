// Tests of the windowed counts of sparse contacts, by hand: the widest window
// for each wish exponent, the windows' widths along a counted diagonal and
// the mean counts of windows cut by the diagonal, a lone count spread over
// a whole window, and masked beads taking no share; the windows made one
// row at a time and held against a naive sum over every pair, bit for bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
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

TEST(CountWindows, RowsMadeOneAtATimeAreTheNaiveSumsBitForBit) {
  // Each pair (a, b) of a random sparse chain, the naive way: over the
  // counts sorted by bead (the order the shares are summed in), those within
  // its window's half-width, each over the pairs a' < b' of its window. The
  // rows as visited and the held windowed counts give exactly those sums, in
  // the order of a, then b; a pair no count reaches is absent.
  std::mt19937_64 rng(5);
  for (int round = 0; round < 8; ++round) {
    const int n = 8 + static_cast<int>(rng() % 50);
    const bool mask = round % 2 == 1;
    const int masked = static_cast<int>(rng() % static_cast<unsigned>(n));
    SCOPED_TRACE(testing::Message() << "n " << n << (mask ? ", one bead masked" : ""));
    std::vector<WindowedCount> read;
    for (int a = 0; a < n; ++a)
      for (int b = a + 1; b < n; ++b)
        if (rng() % 10 == 0) read.push_back({a, b, 1.0 + static_cast<double>(rng() % 30)});
    std::shuffle(read.begin(), read.end(), rng);
    auto takes = [&](int a, int b, const WindowedCount&) { return !mask || (a != masked && b != masked); };
    std::vector<WindowedCount> sorted = read;
    std::sort(sorted.begin(), sorted.end(),
              [](const WindowedCount& l, const WindowedCount& r) { return l.a != r.a ? l.a < r.a : l.b < r.b; });
    const std::vector<int> half = window_half_widths(read, n, 7);
    std::vector<WindowedCount> naive;
    for (int a = 0; a < n; ++a)
      for (int b = a + 1; b < n; ++b) {
        const int k = half[static_cast<std::size_t>(b - a)];
        double pairs = 0.0;
        for (int x = a - k; x <= a + k; ++x)
          for (int y = b - k; y <= b + k; ++y) pairs += x >= 0 && x < y && y < n;
        double sum = 0.0;
        bool any = false;
        for (const WindowedCount& r : sorted)
          if (std::abs(r.a - a) <= k && std::abs(r.b - b) <= k && takes(a, b, r)) {
            sum += r.count / pairs;
            any = true;
          }
        if (any) naive.push_back({a, b, sum});
      }
    ASSERT_FALSE(naive.empty());
    std::vector<WindowedCount> rows;
    int last_bead = -1;
    for_each_windowed_row(read, n, 7, takes, [&](const std::vector<WindowedCount>& row) {
      ASSERT_FALSE(row.empty());
      EXPECT_GT(row.front().a, last_bead);
      last_bead = row.front().a;
      for (const WindowedCount& c : row) EXPECT_EQ(c.a, last_bead);
      rows.insert(rows.end(), row.begin(), row.end());
    });
    const std::vector<WindowedCount> held = windowed_counts(read, n, 7, takes);
    const std::vector<WindowedCount>* const forms[] = {&rows, &held};
    for (const std::vector<WindowedCount>* made : forms) {
      ASSERT_EQ(made->size(), naive.size());
      for (std::size_t k = 0; k < naive.size(); ++k) {
        SCOPED_TRACE(testing::Message() << naive[k].a << " " << naive[k].b);
        EXPECT_EQ((*made)[k].a, naive[k].a);
        EXPECT_EQ((*made)[k].b, naive[k].b);
        EXPECT_EQ((*made)[k].count, naive[k].count);
      }
    }
  }
}

}  // namespace
