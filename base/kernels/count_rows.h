// The count cost's row loops over plain arrays: the sum of a row's terms at
// one place, and the change of that sum between two places. A term is
// weight * min(d - target, cap)^2 at the distance d to the row's other bead.
// The terms forms also hand out each entry's term.
// Entry k of a range is summed in lane k mod 4 and the lanes added as
// (lane 0 + lane 1) + (lane 2 + lane 3), in every form alike.
// A full row (a bead's terms with every other bead, in bead order) keeps
// only each term's signed target; its loops give the bits of the listed
// row that spells the same terms out.
#pragma once

#include <cstddef>

#include "base/kernels/bead_places.h"
#include "base/kernels/vector_build.h"

struct CountRow {
  const int* other;  // the other bead of each entry
  const double *target, *weight, *cap;
};

// A full row of bead `self`: entry e is the pair with bead e + (e >= self).
// A target t >= 0 is a two-sided term of weight 1 (no cap); a target -t
// (sign bit set) is a one-sided term at t (cap 0) whose weight is
// zero_weight[|self - other|].
struct CountFullRow {
  const double* target;
  const double* zero_weight;           // by separation, 0 .. n - 1
  const double* reversed_zero_weight;  // reversed_zero_weight[k] = zero_weight[n - 1 - k]
  int self;
  int n;  // the row's beads: n - 1 entries
};

// Bead places as three columns: bead k at (x[k], y[k], z[k]).
struct BeadColumns {
  const double *x, *y, *z;
};

// Sum over entries [begin, end) of the terms at `at` (x, y, z).
using CountRowTotal = double (*)(const BeadPlaces& beads, const CountRow& row, std::size_t begin, std::size_t end,
                                 const double at[3]);
// The same, each entry's term also written to terms[e - begin].
using CountRowTerms = double (*)(const BeadPlaces& beads, const CountRow& row, std::size_t begin, std::size_t end,
                                 const double at[3], double* terms);
// Sum over entries [begin, end) of each term at `to` less its term at `from`.
using CountRowChange = double (*)(const BeadPlaces& beads, const CountRow& row, std::size_t begin, std::size_t end,
                                  const double to[3], const double from[3]);

using CountFullRowTotal = double (*)(const BeadPlaces& beads, const CountFullRow& row, std::size_t begin,
                                     std::size_t end, const double at[3]);
using CountFullRowTerms = double (*)(const BeadPlaces& beads, const CountFullRow& row, std::size_t begin,
                                     std::size_t end, const double at[3], double* terms);
// The full row's terms over places held as columns, with the bits of count_full_row_total.
using CountFullRowColumnTerms = double (*)(const BeadColumns& beads, const CountFullRow& row, std::size_t begin,
                                           std::size_t end, const double at[3], double* terms);
using CountFullRowChange = double (*)(const BeadPlaces& beads, const CountFullRow& row, std::size_t begin,
                                      std::size_t end, const double to[3], const double from[3]);

// The push of the likelihood of sparse counts on one bead from each bead
// other[0..count): weight3 / (max(d^2, nearest^2) max(d, nearest)) = w (s /
// max(d, nearest))^3 at the distance d; a change of two pushes is formed as
// one quotient, weight3 (a_from - a_to) / (a_to a_from).
struct CountPush {
  const int* other;
  double weight3;  // w s^3
  double nearest, nearest2;
};
// Sum over entries [0, count) of each push at `to` less its push at `from`.
using CountPushChange = double (*)(const BeadPlaces& beads, const CountPush& push, std::size_t count,
                                   const double to[3], const double from[3]);

// The observed zeros of sparse counts between one bead and each bead
// other[begin..end): min(d - reach, 0)^2 at the distance d, zero beyond the
// reach (the weight is the caller's: every zero weighs alike).
struct CountZeros {
  const int* other;
  double reach;
};
// Sum over entries [begin, end) of each zero's term at `at`.
using CountZeroTotal = double (*)(const BeadPlaces& beads, const CountZeros& zeros, std::size_t begin,
                                  std::size_t end, const double at[3]);
// Sum over entries [begin, end) of each zero's term at `to` less its term at `from`.
using CountZeroChange = double (*)(const BeadPlaces& beads, const CountZeros& zeros, std::size_t begin,
                                   std::size_t end, const double to[3], const double from[3]);

// The pushes alone, summed as a chain's total sums them: w (s^2 / max(d^2,
// f^2))^(3/2) a pair.
struct CountPushTotal {
  double weight, scale2, nearest2;
};
// `sum` plus the push at `at` from each bead other[0..count), added one at a time in that order.
using CountPushTotalSum = double (*)(const BeadPlaces& beads, const int* other, std::size_t count, const double at[3],
                                     const CountPushTotal& push, double sum);

// The same push read beside a row, from the distances its terms take: the
// other bead of each entry pushes where it is counted (1), not where it is
// not (0). A full row reads that by bead, a listed row by entry (a load of
// four entries instead of a gather of four beads).
struct CountRowPush {
  const double* counted;  // by bead: 1 or 0
  double weight3;         // w s^3
  double nearest, nearest2;
  const double* counted_entries = nullptr;  // a listed row's: by entry, 1 or 0
};
// The row's change over entries [begin, end) with the bits of
// count_row_change, and the push's change (each push at `to` less its push
// at `from`) to *push_change.
using CountRowPushChange = double (*)(const BeadPlaces& beads, const CountRow& row, std::size_t begin,
                                      std::size_t end, const double to[3], const double from[3],
                                      const CountRowPush& push, double* push_change);
// The same of a full row, with the bits of the listed row that spells it out.
using CountFullRowPushChange = double (*)(const BeadPlaces& beads, const CountFullRow& row, std::size_t begin,
                                          std::size_t end, const double to[3], const double from[3],
                                          const CountRowPush& push, double* push_change);

namespace kernels_plain {
double count_push_total(const BeadPlaces& beads, const int* other, std::size_t count, const double at[3],
                        const CountPushTotal& push, double sum);
double count_zero_total(const BeadPlaces& beads, const CountZeros& zeros, std::size_t begin, std::size_t end,
                        const double at[3]);
double count_zero_change(const BeadPlaces& beads, const CountZeros& zeros, std::size_t begin, std::size_t end,
                         const double to[3], const double from[3]);
double count_push_change(const BeadPlaces& beads, const CountPush& push, std::size_t count, const double to[3],
                         const double from[3]);
double count_row_push_change(const BeadPlaces& beads, const CountRow& row, std::size_t begin, std::size_t end,
                             const double to[3], const double from[3], const CountRowPush& push, double* push_change);
double count_full_row_push_change(const BeadPlaces& beads, const CountFullRow& row, std::size_t begin, std::size_t end,
                                  const double to[3], const double from[3], const CountRowPush& push,
                                  double* push_change);
double count_row_total(const BeadPlaces& beads, const CountRow& row, std::size_t begin, std::size_t end,
                       const double at[3]);
double count_row_terms(const BeadPlaces& beads, const CountRow& row, std::size_t begin, std::size_t end,
                       const double at[3], double* terms);
double count_row_change(const BeadPlaces& beads, const CountRow& row, std::size_t begin, std::size_t end,
                        const double to[3], const double from[3]);
double count_full_row_terms(const BeadPlaces& beads, const CountFullRow& row, std::size_t begin, std::size_t end,
                            const double at[3], double* terms);
double count_full_row_total(const BeadPlaces& beads, const CountFullRow& row, std::size_t begin, std::size_t end,
                            const double at[3]);
double count_full_row_column_terms(const BeadColumns& beads, const CountFullRow& row, std::size_t begin,
                                   std::size_t end, const double at[3], double* terms);
double count_full_row_change(const BeadPlaces& beads, const CountFullRow& row, std::size_t begin, std::size_t end,
                             const double to[3], const double from[3]);
}  // namespace kernels_plain

#if defined(CHROMANNEAL_VECTOR)
namespace kernels_256_forms {
CHROMANNEAL_TARGET_256 double count_push_total(const BeadPlaces& beads, const int* other, std::size_t count,
                                               const double at[3], const CountPushTotal& push, double sum);
CHROMANNEAL_TARGET_256 double count_zero_total(const BeadPlaces& beads, const CountZeros& zeros, std::size_t begin,
                                               std::size_t end, const double at[3]);
CHROMANNEAL_TARGET_256 double count_zero_change(const BeadPlaces& beads, const CountZeros& zeros, std::size_t begin,
                                                std::size_t end, const double to[3], const double from[3]);
CHROMANNEAL_TARGET_256 double count_push_change(const BeadPlaces& beads, const CountPush& push, std::size_t count,
                                                const double to[3], const double from[3]);
CHROMANNEAL_TARGET_256 double count_row_push_change(const BeadPlaces& beads, const CountRow& row, std::size_t begin,
                                                    std::size_t end, const double to[3], const double from[3],
                                                    const CountRowPush& push, double* push_change);
CHROMANNEAL_TARGET_256 double count_full_row_push_change(const BeadPlaces& beads, const CountFullRow& row,
                                                         std::size_t begin, std::size_t end, const double to[3],
                                                         const double from[3], const CountRowPush& push,
                                                         double* push_change);
CHROMANNEAL_TARGET_256 double count_row_total(const BeadPlaces& beads, const CountRow& row, std::size_t begin,
                                              std::size_t end, const double at[3]);
CHROMANNEAL_TARGET_256 double count_row_terms(const BeadPlaces& beads, const CountRow& row, std::size_t begin,
                                              std::size_t end, const double at[3], double* terms);
CHROMANNEAL_TARGET_256 double count_full_row_terms(const BeadPlaces& beads, const CountFullRow& row,
                                                   std::size_t begin, std::size_t end, const double at[3],
                                                   double* terms);
CHROMANNEAL_TARGET_256 double count_full_row_column_terms(const BeadColumns& beads, const CountFullRow& row,
                                                          std::size_t begin, std::size_t end, const double at[3],
                                                          double* terms);
CHROMANNEAL_TARGET_256 double count_row_change(const BeadPlaces& beads, const CountRow& row, std::size_t begin,
                                               std::size_t end, const double to[3], const double from[3]);
CHROMANNEAL_TARGET_256 double count_full_row_total(const BeadPlaces& beads, const CountFullRow& row,
                                                   std::size_t begin, std::size_t end, const double at[3]);
CHROMANNEAL_TARGET_256 double count_full_row_change(const BeadPlaces& beads, const CountFullRow& row,
                                                    std::size_t begin, std::size_t end, const double to[3],
                                                    const double from[3]);
}  // namespace kernels_256_forms
#endif
