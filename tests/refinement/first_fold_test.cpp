// Tests of the choice among a genome's first folds shared out among threads:
// each thread keeping the best of its folds (t mod T) by fold_kept_before,
// then the best of those, keeps the fold a single thread scanning every fold
// in order keeps (a later fold only by a smaller total), for totals with
// ties, infinities and values that are not numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "refinement/first_fold.h"

namespace {

// The single thread's scan, as first_fold makes it.
int scanned(const std::vector<double>& totals) {
  int best = -1;
  for (int t = 0; t < static_cast<int>(totals.size()); ++t)
    if (best < 0 || totals[static_cast<std::size_t>(t)] < totals[static_cast<std::size_t>(best)]) best = t;
  return best;
}

int shared_out(const std::vector<double>& totals, int threads) {
  auto better = [&](int a, int b) {
    return b < 0 || fold_kept_before(totals[static_cast<std::size_t>(a)], a, totals[static_cast<std::size_t>(b)], b);
  };
  std::vector<int> kept(static_cast<std::size_t>(threads), -1);
  for (int t = 0; t < static_cast<int>(totals.size()); ++t) {
    int& own = kept[static_cast<std::size_t>(t % threads)];
    if (better(t, own)) own = t;
  }
  int best = -1;
  for (int k : kept)
    if (k >= 0 && better(k, best)) best = k;
  return best;
}

TEST(FirstFold, FoldsSharedOutAmongThreadsKeepTheFoldOneThreadKeeps) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  const std::vector<std::vector<double>> fixed = {
      {3.0, 1.0, 2.0, 1.0},       // the first of two least totals
      {nan, 1.0, 0.0},            // the first fold not a number: kept
      {1.0, nan, 0.0, nan},       // a later one displaces nothing
      {inf, inf, 5.0},            //
      {2.0, -0.0, 0.0, -1.0, -1.0},
  };
  std::mt19937_64 rng(3);
  const double values[] = {nan, inf, -inf, 0.0, -0.0, 1.0, 2.0, 3.0};
  std::vector<std::vector<double>> cases = fixed;
  for (int k = 0; k < 300; ++k) {
    std::vector<double> totals(1 + rng() % 32);
    for (double& t : totals) t = values[rng() % 8];
    cases.push_back(totals);
  }
  for (std::size_t c = 0; c < cases.size(); ++c)
    for (int threads : {1, 2, 3, 4, 7, 32, 40}) {
      SCOPED_TRACE(testing::Message() << "case " << c << ", " << threads << " threads");
      EXPECT_EQ(shared_out(cases[c], threads), scanned(cases[c]));
    }
}

}  // namespace
