// The pair potential of the first cost: a Lennard-Jones term with its
// minimum at 8.976 lattice units, a depth of 10 x delta0^2 and a cut-off at 16.
#pragma once

#include <array>
#include <cmath>

#include "base/kernels/pair_terms.h"

inline constexpr double kPotentialMinimum = kPairMinimum;  // distance of the well's bottom
inline constexpr double kPotentialCutoff = kPairCutoff;    // beyond it a pair adds nothing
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
  // L for a whole squared distance given as a real: 0 from 257 on. (The
  // index goes through a 32-bit integer: one conversion instruction.)
  double of_whole_squared(double d2) const {
    return table_[static_cast<std::size_t>(static_cast<int>(d2 < 257.0 ? d2 : 257.0))];
  }
  // The table by whole squared distance: 257 entries, then 0 for past the cut-off.
  const double* table() const { return table_.data(); }
  // The depth of the well, 10 x delta0^2: from a squared distance of
  // kShallowSquared on (a distance of 8, past the potential's zero at
  // 8.976 / 2^(1/6) = 7.9968), L lies between minus the depth and 0.
  double well_depth() const { return delta0_ * delta0_ * 10.0; }
  static constexpr int kShallowSquared = 64;
  // L at any squared distance: the table's where whole, else worked out
  // (exact_pair_term; the kernels' pair_terms for many at once).
  double of_squared(double d2) const { return exact_pair_term(table_.data(), well_depth(), d2); }

 private:
  double delta0_;
  std::array<double, kCutoffSquared + 2> table_{};  // the last entry stands for every d2 past the cut-off
};
