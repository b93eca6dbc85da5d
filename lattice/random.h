// The run's one pseudo-random generator, seeded once. Every random choice of
// the model draws one 64-bit number from it and reduces the number to its
// range by the integer remainder.
#pragma once

#include <cstdint>
#include <random>

class Random {
 public:
  explicit Random(std::uint64_t seed) : engine_(seed) {}
  std::uint64_t draw() { return engine_(); }
  // A draw reduced to [0, n) by its remainder; n > 0.
  std::uint64_t below(std::uint64_t n) { return engine_() % n; }
  void discard(std::uint64_t count) { engine_.discard(count); }

 private:
  std::mt19937_64 engine_;
};

// A seed from the time of day, for runs without -seed.
std::uint64_t time_of_day_seed();
