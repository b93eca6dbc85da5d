// The tables of kernels, one per target, and the one choice among them,
// made once at start-up (see kernel_table.h).
#include "base/kernels/kernel_table.h"
// Before the choice below: the processor's answer is asked first.
#include "base/kernels/vector_build.h"

namespace {

constexpr KernelTable kPlain{
    &kernels_plain::count_row_total,        &kernels_plain::count_row_change,
    &kernels_plain::count_full_row_total,   &kernels_plain::count_full_row_change, &kernels_plain::add_lattice_terms,
    &kernels_plain::lattice_bead_too_close, &kernels_plain::grid_slices,      &kernels_plain::pair_terms,
    &kernels_plain::count_row_terms,        &kernels_plain::count_full_row_terms,
    &kernels_plain::count_full_row_column_terms, &kernels_plain::count_push_change,
    &kernels_plain::count_row_push_change, &kernels_plain::count_full_row_push_change,
    &kernels_plain::count_push_total,
    &kernels_plain::count_zero_total, &kernels_plain::count_zero_change,
};

#if defined(CHROMANNEAL_VECTOR)
constexpr KernelTable k256{
    &kernels_256_forms::count_row_total,        &kernels_256_forms::count_row_change,
    &kernels_256_forms::count_full_row_total,   &kernels_256_forms::count_full_row_change,
    &kernels_256_forms::add_lattice_terms,      &kernels_256_forms::lattice_bead_too_close,
    &kernels_256_forms::grid_slices,            &kernels_256_forms::pair_terms,
    &kernels_256_forms::count_row_terms,        &kernels_256_forms::count_full_row_terms,
    &kernels_256_forms::count_full_row_column_terms, &kernels_256_forms::count_push_change,
    &kernels_256_forms::count_row_push_change, &kernels_256_forms::count_full_row_push_change,
    &kernels_256_forms::count_push_total,
    &kernels_256_forms::count_zero_total, &kernels_256_forms::count_zero_change,
};
#endif

}  // namespace

const KernelTable& plain_kernels() { return kPlain; }

const KernelTable* kernels_256() {
#if defined(CHROMANNEAL_VECTOR)
  return cpu_has_vector_256() ? &k256 : nullptr;
#else
  return nullptr;
#endif
}

namespace kernel_dispatch {

const KernelTable* const chosen = [] {
  const KernelTable* wide = kernels_256();
  return wide != nullptr ? wide : &plain_kernels();
}();

}  // namespace kernel_dispatch
