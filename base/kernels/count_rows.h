// The count cost's row loops over plain arrays: the sum of a row's terms at
// one place, and the change of that sum between two places. A term is
// weight * min(d - target, cap)^2 at the distance d to the row's other bead.
// Entry k of a range is summed in lane k mod 4 and the lanes added as
// (lane 0 + lane 1) + (lane 2 + lane 3), in every form alike.
#pragma once

#include <cstddef>

#include "base/kernels/bead_places.h"
#include "base/kernels/vector_build.h"

struct CountRow {
  const int* other;  // the other bead of each entry
  const double *target, *weight, *cap;
};

// Sum over entries [begin, end) of the terms at `at` (x, y, z).
using CountRowTotal = double (*)(const BeadPlaces& beads, const CountRow& row, std::size_t begin, std::size_t end,
                                 const double at[3]);
// Sum over entries [begin, end) of each term at `to` less its term at `from`.
using CountRowChange = double (*)(const BeadPlaces& beads, const CountRow& row, std::size_t begin, std::size_t end,
                                  const double to[3], const double from[3]);

namespace kernels_plain {
double count_row_total(const BeadPlaces& beads, const CountRow& row, std::size_t begin, std::size_t end,
                       const double at[3]);
double count_row_change(const BeadPlaces& beads, const CountRow& row, std::size_t begin, std::size_t end,
                        const double to[3], const double from[3]);
}  // namespace kernels_plain

#if defined(CHROMANNEAL_VECTOR)
namespace kernels_256_forms {
CHROMANNEAL_TARGET_256 double count_row_total(const BeadPlaces& beads, const CountRow& row, std::size_t begin,
                                              std::size_t end, const double at[3]);
CHROMANNEAL_TARGET_256 double count_row_change(const BeadPlaces& beads, const CountRow& row, std::size_t begin,
                                               std::size_t end, const double to[3], const double from[3]);
}  // namespace kernels_256_forms
#endif
