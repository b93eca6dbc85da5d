// The inner loop of the pair potential on lattice chains: the potential of
// the lattice beads of the index cells around a move against two places at
// once (the bead's place and the place it may move to), from the beads'
// packed offsets in their cells, one table look-up per term. Runs the
// kernel of the table (base/kernels/packed_loops.h).
#pragma once

#include <cstdint>

#include "lattice/spatial_index.h"

using LatticeCell = SpatialIndex::LatticeCell;  // see there

inline constexpr int kMaxLatticeCells = 32;  // cells of one call, at most
inline constexpr int kPastCutoff = 257;      // the table's index for every squared distance past the cut-off

// Adds the potential of every bead of `cells` (at most kMaxLatticeCells),
// but for the one whose packed offsets are at `own` (none when null),
// against `at` to sums[.][0] and against `to` to sums[.][1]. `table` holds the potential by whole squared
// distance, 0 to 256, and 0 at index 257, which stands for every distance
// past the cut-off. The two rows of `sums` are separate running sums, so
// that additions do not wait on each other. Groups whose box lies outside
// the reach add only zeros and may be passed over.
void add_lattice_terms(const LatticeCell* cells, int count, const std::uint32_t* own, const double* table,
                       double sums[2][2]);

// The same for the beads closer than the square root of `keep_below` (at
// most kPastCutoff) to either place: their terms at both places are added
// and their number returned. The reach of each cell need only cover the
// beads within that distance.
int add_near_lattice_terms(const LatticeCell* cells, int count, const std::uint32_t* own, const double* table,
                           int keep_below, double sums[2][2]);

// The same two, one bead at a time and without passing over groups: what
// processors without 256-bit vectors run. The sums agree with those above
// up to the order of the additions.
void add_lattice_terms_portable(const LatticeCell* cells, int count, const std::uint32_t* own, const double* table,
                                double sums[2][2]);
int add_near_lattice_terms_portable(const LatticeCell* cells, int count, const std::uint32_t* own,
                                    const double* table, int keep_below, double sums[2][2]);
