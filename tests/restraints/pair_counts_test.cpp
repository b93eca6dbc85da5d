// Tests of the gathering of distinct bin pairs: whatever the order of the
// lines and however often the out-of-order table merges into the sorted run,
// the pairs come out ascending and distinct with the saturated sums of their
// counts, as a plain ordered map of the same lines gives them.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include "restraints/pair_counts.h"

namespace {

using Line = std::pair<std::uint64_t, std::uint32_t>;

std::uint64_t key(int a, int b) { return static_cast<std::uint64_t>(a) << 32 | static_cast<std::uint64_t>(b); }

// Every pair of beads 0..n-1 once, row by row.
std::vector<Line> in_order(int n) {
  std::vector<Line> lines;
  for (int a = 0; a < n; ++a)
    for (int b = a + 1; b < n; ++b) lines.emplace_back(key(a, b), static_cast<std::uint32_t>(a + b));
  return lines;
}

std::vector<Line> reversed(int n) {
  std::vector<Line> lines = in_order(n);
  return {lines.rbegin(), lines.rend()};
}

// Random pairs of few beads, so that most lines repeat a pair already seen.
std::vector<Line> repeating(int n, int count, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> bead(0, n - 1), small(1, 9);
  std::vector<Line> lines;
  while (static_cast<int>(lines.size()) < count) {
    const int a = bead(rng), b = bead(rng);
    if (a != b) lines.emplace_back(key(std::min(a, b), std::max(a, b)), static_cast<std::uint32_t>(small(rng)));
  }
  return lines;
}

// A row in order, then the same row again and pairs before it, with counts
// that saturate only when added.
std::vector<Line> saturating() {
  std::vector<Line> lines;
  for (int b = 5; b < 40; ++b) lines.emplace_back(key(3, b), UINT32_MAX - 10);
  for (int b = 39; b >= 5; --b) lines.emplace_back(key(3, b), 20);
  for (int b = 1; b < 3; ++b) lines.emplace_back(key(0, b), UINT32_MAX);
  lines.emplace_back(key(3, 39), 5);
  lines.emplace_back(key(0, 1), UINT32_MAX);
  return lines;
}

TEST(PairCounts, DistinctAscendingWithTheSumsOfAPlainMap) {
  struct Case {
    const char* name;
    std::vector<Line> lines;
    std::size_t least_table;  // table pairs before a merge: small ones merge many times
  };
  const Case cases[] = {
      {"in order: the run alone", in_order(60), 4},
      {"reversed: one pair at a time into the table", reversed(60), 4},
      {"reversed, one merge at the end", reversed(60), PairCounts::kLeastTable},
      {"repeated pairs, many merges", repeating(50, 20000, 1), 4},
      {"repeated pairs, a table of 64", repeating(200, 30000, 2), 64},
      {"repeated pairs, one merge at the end", repeating(200, 30000, 3), PairCounts::kLeastTable},
      {"counts saturating in the run, the table and their sum", saturating(), 2},
      {"no line", {}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::map<std::uint64_t, std::uint64_t> expected;
    PairCounts gathered(c.least_table);
    for (const auto& [k, count] : c.lines) {
      expected[k] = std::min<std::uint64_t>(expected[k] + count, UINT32_MAX);
      gathered.add(k, count);
    }
    std::vector<std::pair<int, int>> pairs;
    std::vector<std::uint32_t> counts;
    gathered.take(pairs, counts);
    ASSERT_EQ(pairs.size(), expected.size());
    ASSERT_EQ(counts.size(), expected.size());
    std::size_t k = 0;
    for (const auto& [want, count] : expected) {
      EXPECT_EQ(key(pairs[k].first, pairs[k].second), want) << "pair " << k;
      EXPECT_EQ(counts[k], count) << "pair " << k;
      ++k;
    }
    // Taken, the gathering starts afresh.
    gathered.add(key(1, 2), 7);
    gathered.take(pairs, counts);
    EXPECT_EQ(pairs, (std::vector<std::pair<int, int>>{{1, 2}}));
    EXPECT_EQ(counts, std::vector<std::uint32_t>{7});
  }
}

}  // namespace
