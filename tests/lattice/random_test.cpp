// Tests of the run's generator: whatever mix of draws, reductions, skips and
// looks ahead a run makes, the numbers it uses are the standard 64-bit
// Mersenne Twister's for the seed, in order, and a look ahead shows exactly
// the numbers the next draws give.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "lattice/random.h"

namespace {

TEST(Random, DrawsSkipsAndLooksAheadFollowTheStandardSequence) {
  for (std::uint64_t seed : {std::uint64_t{0}, std::uint64_t{7}, ~std::uint64_t{0}}) {
    Random rng(seed);
    std::mt19937_64 want(seed);
    std::mt19937_64 pattern(seed + 1);
    for (int step = 0; step < 20000; ++step) {
      switch (pattern() % 5) {
        case 0:
          ASSERT_EQ(rng.draw(), want()) << "step " << step;
          break;
        case 1: {
          const std::uint64_t n = 1 + pattern() % 1000;
          ASSERT_EQ(rng.below(n), want() % n) << "step " << step;
          break;
        }
        case 2: {
          const std::uint64_t count = pattern() % 4;  // 0 to 3 skips: both sides of the two ahead
          rng.discard(count);
          want.discard(count);
          break;
        }
        case 3: {
          const std::uint64_t count = 100 + pattern() % 700;  // across the generator's refills
          rng.discard(count);
          want.discard(count);
          break;
        }
        default: {
          std::mt19937_64 copy = want;
          const std::uint64_t first = copy(), second = copy();
          ASSERT_EQ(rng.peek(0), first) << "step " << step;
          ASSERT_EQ(rng.peek(1), second) << "step " << step;
          break;
        }
      }
    }
  }
}

}  // namespace
