// The pair potential's exact terms of beads off the lattice: L of each of
// `count` squared distances, read from the table of whole squared distances
// where the distance is whole, worked out from the distance otherwise, 0
// past the cut-off. A plain and a 256-bit form, in the table of kernels;
// both give the bits of exact_pair_term.
#pragma once

#include <cmath>

#include "base/kernels/vector_build.h"

inline constexpr double kPairMinimum = 8.976;       // distance of the well's bottom
inline constexpr double kPairCutoff = 16.0;         // beyond it a pair adds nothing
inline constexpr double kPairPastCutoff = 256.5;    // squared distances whose root exceeds 16

// L at squared distance d2, for the table of L by whole squared distance 0 to
// 256 and the well's depth (10 delta0^2).
inline double exact_pair_term(const double* table, double depth, double d2) {
  if (d2 > kPairPastCutoff) return 0.0;
  const int whole = static_cast<int>(d2);
  if (static_cast<double>(whole) == d2) return table[whole];
  const double d = std::sqrt(d2);
  if (d > kPairCutoff) return 0.0;
  const double x = kPairMinimum / d;
  const double x2 = x * x;
  const double s6 = x2 * x2 * x2;  // within a few units in the last place of pow(x, 6)
  return (s6 * s6 - 2 * s6) * depth;
}

// terms[k] = exact_pair_term(table, depth, d2[k]) for k below `count`.
using PairTerms = void (*)(const double* table, double depth, const double* d2, int count, double* terms);

namespace kernels_plain {
void pair_terms(const double* table, double depth, const double* d2, int count, double* terms);
}  // namespace kernels_plain

#if defined(CHROMANNEAL_VECTOR)
namespace kernels_256_forms {
CHROMANNEAL_TARGET_256 void pair_terms(const double* table, double depth, const double* d2, int count,
                                       double* terms);
}  // namespace kernels_256_forms
#endif
