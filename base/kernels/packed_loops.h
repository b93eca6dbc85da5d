// The loops over the packed offsets of the spatial index's cells
// (packed_format.h): the pair potential's sum of table terms against two
// places, and the expansion's spacing test. A plain form, one bead at a
// time, and a 256-bit form, eight beads of a group at a time with groups
// passed over by their boxes; both in the table of kernels.
#pragma once

#include <cstdint>

#include "base/kernels/packed_format.h"
#include "base/kernels/vector_build.h"

// Adds the term of every lattice bead of the `count` cells (at least one)
// closer than the square root of `keep_below` to either place, but for the
// one whose packed offsets are at `own` (none when null): table[d2 at `at`]
// to sums[.][0] and table[d2 at `to`] to sums[.][1], successive beads in the
// two rows in turn; returns their number. `table` holds a term for each
// whole squared distance 0 to 256 and 0 at 257, past the cut-off (a bead
// whose both distances lie past it may be passed over: it adds 0). The
// forms' sums agree up to the order of the additions.
using LatticeTerms = int (*)(const PackedFormat::LatticeCell* cells, int count, const std::uint32_t* own,
                             const double* table, int keep_below, double sums[2][2]);

// True when some lattice bead of `cell` (one with at least one) lies at a
// squared distance of 0, 1, 2, 3 or 8 from the lattice point whose offsets
// from the cell's corner are `offset` (each within -8 and 40).
using LatticeBeadTooClose = bool (*)(const PackedFormat::CellView& cell, const int offset[3]);

namespace kernels_plain {
int add_lattice_terms(const PackedFormat::LatticeCell* cells, int count, const std::uint32_t* own,
                      const double* table, int keep_below, double sums[2][2]);
bool lattice_bead_too_close(const PackedFormat::CellView& cell, const int offset[3]);
}  // namespace kernels_plain

#if defined(CHROMANNEAL_VECTOR)
namespace kernels_256_forms {
CHROMANNEAL_TARGET_256 int add_lattice_terms(const PackedFormat::LatticeCell* cells, int count,
                                             const std::uint32_t* own, const double* table, int keep_below,
                                             double sums[2][2]);
CHROMANNEAL_TARGET_256 bool lattice_bead_too_close(const PackedFormat::CellView& cell, const int offset[3]);
}  // namespace kernels_256_forms
#endif
