// The pair potential of the first cost: a Lennard-Jones term with its
// minimum at 8.976 lattice units, a depth of 10 x delta0^2 and a cut-off at 16.
#pragma once

#include <array>
#include <cmath>

inline constexpr double kPotentialMinimum = 8.976;  // distance of the well's bottom
inline constexpr double kPotentialCutoff = 16.0;    // beyond it a pair adds nothing
inline constexpr int kCutoffSquared = 256;

// L(d): 0 beyond the cut-off; not a number at d = 0.
inline double lennard_jones(double d, double delta0) {
  if (d > kPotentialCutoff) return 0.0;
  double s6 = std::pow(kPotentialMinimum / d, 6.0);
  return (s6 * s6 - 2 * s6) * (delta0 * delta0 * 10.0);
}

// L as a function of the squared distance, tabulated for the whole squared
// distances of lattice beads (bit-identical to computing it).
class PairPotential {
 public:
  explicit PairPotential(double delta0) : delta0_(delta0) {
    for (int d2 = 0; d2 <= kCutoffSquared; ++d2) table_[static_cast<std::size_t>(d2)] = lennard_jones(std::sqrt(static_cast<double>(d2)), delta0);
  }
  double of_squared(double d2) const {
    if (d2 > 256.5) return 0.0;  // sqrt of anything above 256.5 exceeds 16
    int whole = static_cast<int>(d2);
    if (static_cast<double>(whole) == d2) return table_[static_cast<std::size_t>(whole)];
    return lennard_jones(std::sqrt(d2), delta0_);
  }

 private:
  double delta0_;
  std::array<double, kCutoffSquared + 1> table_{};
};
