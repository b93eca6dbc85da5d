// The Metropolis acceptance of a rise: a move that raises the cost by
// `change` is kept when exp(-change / temperature) exceeds a threshold u
// drawn in steps of one millionth and computed in 32-bit reals.
#pragma once

#include <cmath>
#include <cstdint>

inline constexpr std::uint64_t kThresholdSteps = 1000000;  // the threshold u is k / 1000000

// Below this exponent the exponential is 0 (its true value lies far under
// half the least subnormal), which exceeds no threshold: the slow underflow
// path of exp is not taken.
inline constexpr double kNoRiseExponent = -750.0;

// Whether a rise of `change` is kept at `temperature`, the threshold coming
// from the generator's number `draw`.
inline bool accept_rise(double change, double temperature, std::uint64_t draw) {
  const float u = static_cast<float>(draw % kThresholdSteps) / 1000000.0f;
  const double exponent = -change / temperature;
  if (exponent < kNoRiseExponent) return false;
  return std::exp(exponent) > static_cast<double>(u);
}
