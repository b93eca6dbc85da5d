// The run's one pseudo-random generator, seeded once. Every random choice of
// the model draws one 64-bit number from it and reduces the number to its
// range by the integer remainder. The next two numbers are drawn ahead and
// can be looked at without being used (to fetch what they will pick early);
// the numbers handed out are the generator's own, in its order.
#pragma once

#include <cstdint>
#include <random>

class Random {
 public:
  explicit Random(std::uint64_t seed) : engine_(seed) {
    ahead_[0] = engine_();
    ahead_[1] = engine_();
  }
  std::uint64_t draw() {
    const std::uint64_t value = ahead_[0];
    ahead_[0] = ahead_[1];
    ahead_[1] = engine_();
    return value;
  }
  // A draw reduced to [0, n) by its remainder; n > 0.
  std::uint64_t below(std::uint64_t n) { return draw() % n; }
  void discard(std::uint64_t count) {
    if (count >= 2) {
      engine_.discard(count - 2);
      ahead_[0] = engine_();
      ahead_[1] = engine_();
    } else {
      for (; count > 0; --count) draw();
    }
  }
  // The number the k-th next draw will give (k = 0 or 1), without drawing it.
  std::uint64_t peek(int k) const { return ahead_[k]; }

 private:
  std::mt19937_64 engine_;
  std::uint64_t ahead_[2];
};

// A seed from the time of day, for runs without -seed.
std::uint64_t time_of_day_seed();

// The seed of a run without -seed: the time of day's, reduced to 0 to
// 2^31 - 1 so that the word -seed takes it back.
int drawn_seed();
