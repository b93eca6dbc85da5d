// Tests of counts summed to a coarser chain against a naive dense sum: raw and
// balanced counts of random pairs (pairs within one coarse bead dropped, the
// last coarse bead short), masked beads, pairs without counts, saturation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "restraints/count_levels.h"

namespace {

// Random distinct pairs of n beads (about a third of all), ascending.
ContactData random_contacts(int n, std::uint64_t seed, bool balanced) {
  std::mt19937_64 rng(seed);
  ContactData data;
  data.bead_count = n;
  for (int a = 0; a < n; ++a)
    for (int b = a + 1; b < n; ++b) {
      if (rng() % 3 != 0) continue;
      data.pairs.emplace_back(a, b);
      data.counts.push_back(static_cast<std::uint32_t>(1 + rng() % 50));
    }
  if (balanced) {
    data.balance = "ice";
    for (int i = 0; i < n; ++i)
      data.weights.push_back(i % 4 == 1 ? std::numeric_limits<double>::quiet_NaN() : 0.5 + 0.1 * i);
    for (std::size_t p = 0; p < data.pairs.size(); ++p) {
      const double wa = data.weights[static_cast<std::size_t>(data.pairs[p].first)];
      const double wb = data.weights[static_cast<std::size_t>(data.pairs[p].second)];
      data.balanced.push_back(std::isnan(wa) || std::isnan(wb) ? 0.0 : data.counts[p] * wa * wb);
    }
  }
  return data;
}

TEST(SummedContacts, EachCoarsePairHoldsTheSumOfItsFinePairs) {
  struct Case {
    int n, k;
    bool balanced;
  };
  for (const Case c : {Case{11, 3, false}, Case{12, 4, true}, Case{9, 1, true}, Case{17, 5, true}, Case{7, 7, false}}) {
    SCOPED_TRACE(std::to_string(c.n) + " by " + std::to_string(c.k));
    const ContactData fine = random_contacts(c.n, static_cast<std::uint64_t>(c.n * 31 + c.k), c.balanced);
    const int m = (c.n + c.k - 1) / c.k;
    std::vector<double> raw(static_cast<std::size_t>(m * m), 0.0), balanced(raw.size(), 0.0);
    for (std::size_t p = 0; p < fine.pairs.size(); ++p) {
      const int a = fine.pairs[p].first / c.k, b = fine.pairs[p].second / c.k;
      if (a == b) continue;
      raw[static_cast<std::size_t>(a * m + b)] += fine.counts[p];
      if (c.balanced) balanced[static_cast<std::size_t>(a * m + b)] += fine.balanced[p];
    }
    const ContactData coarse = summed_contacts(fine, c.k);
    EXPECT_EQ(coarse.bead_count, m);
    EXPECT_EQ(coarse.is_balanced(), c.balanced);
    ASSERT_EQ(coarse.counts.size(), coarse.pairs.size());
    std::size_t nonzero = 0;
    for (double v : raw) nonzero += v > 0.0;
    ASSERT_EQ(coarse.pairs.size(), nonzero);
    for (std::size_t p = 0; p < coarse.pairs.size(); ++p) {
      const auto [a, b] = coarse.pairs[p];
      ASSERT_LT(a, b);
      if (p > 0) {
        ASSERT_LT(coarse.pairs[p - 1], coarse.pairs[p]);
      }
      EXPECT_EQ(coarse.counts[p], raw[static_cast<std::size_t>(a * m + b)]);
      if (c.balanced) {
        EXPECT_NEAR(coarse.balanced[p], balanced[static_cast<std::size_t>(a * m + b)], 1e-9);
      }
    }
    if (c.balanced) {
      // A coarse bead's weight: the mean of its beads' weights, NaN when each is masked.
      for (int b = 0; b < m; ++b) {
        double sum = 0.0;
        int seen = 0;
        for (int i = b * c.k; i < std::min(c.n, (b + 1) * c.k); ++i)
          if (!fine.masked(i)) {
            sum += fine.weights[static_cast<std::size_t>(i)];
            ++seen;
          }
        if (seen == 0) {
          EXPECT_TRUE(coarse.masked(b)) << b;
        } else {
          EXPECT_DOUBLE_EQ(coarse.weights[static_cast<std::size_t>(b)], sum / seen) << b;
        }
      }
    }
  }
}

TEST(SummedContacts, PairsWithoutCountsCountOnceAndSumsSaturate) {
  ContactData lines;  // a file without counts: each pair one line
  lines.bead_count = 4;
  lines.pairs = {{0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};
  const ContactData two = summed_contacts(lines, 2);
  EXPECT_EQ(two.pairs, (std::vector<std::pair<int, int>>{{0, 1}}));
  EXPECT_EQ(two.counts, (std::vector<std::uint32_t>{4}));

  ContactData large;
  large.bead_count = 4;
  large.pairs = {{0, 2}, {1, 3}};
  large.counts = {0xF0000000u, 0xF0000000u};
  EXPECT_EQ(summed_contacts(large, 2).counts, (std::vector<std::uint32_t>{0xFFFFFFFFu}));
}

}  // namespace
