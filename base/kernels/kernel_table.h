// The table of kernels: one function pointer per loop, filled with each
// target's forms and chosen once at start-up for this processor
// (dispatch.cpp), so no hot function tests the processor. A caller reads
// kernels().name(...); tests compare plain_kernels() with kernels_256().
#pragma once

#include "base/kernels/candidate_rows.h"
#include "base/kernels/count_rows.h"
#include "base/kernels/packed_loops.h"
#include "base/kernels/pair_terms.h"

struct KernelTable {
  CountRowTotal count_row_total;
  CountRowChange count_row_change;
  CountFullRowTotal count_full_row_total;
  CountFullRowChange count_full_row_change;
  LatticeTerms add_lattice_terms;
  LatticeBeadTooClose lattice_bead_too_close;
  GridSlices grid_slices;
  PairTerms pair_terms;
  CountRowTerms count_row_terms;
  CountFullRowTerms count_full_row_terms;
  CountFullRowColumnTerms count_full_row_column_terms;
  CountPushChange count_push_change;
  CountRowPushChange count_row_push_change;
  CountFullRowPushChange count_full_row_push_change;
  CountPushTotalSum count_push_total;
  CountZeroTotal count_zero_total;
  CountZeroChange count_zero_change;
};

// The plain forms: every build, every processor.
const KernelTable& plain_kernels();
// The 256-bit forms (AVX2 with POPCNT); nullptr where they are not built
// (CHROMANNEAL_PLAIN_ONLY, or not x86-64 with GCC or Clang) or this
// processor does not run them.
const KernelTable* kernels_256();

namespace kernel_dispatch {
extern const KernelTable* const chosen;
}  // namespace kernel_dispatch

// The forms this run uses: the 256-bit ones where there are, else the plain.
inline const KernelTable& kernels() { return *kernel_dispatch::chosen; }
