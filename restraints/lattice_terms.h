// The inner loop of the pair potential on lattice chains: the potential of a
// run of lattice beads against two places at once (a bead's place and the
// place it may move to), one table look-up per term. Uses 256-bit vectors
// where the processor has them, 128-bit ones otherwise.
#pragma once

#include "lattice/double_list.h"
#include "lattice/spatial_index.h"

// Adds the potential of the lattice beads [p, end) against the place `at` to
// sums[.][0] and against (x, y, z) to sums[.][1]. `table` holds the
// potential by whole squared distance, 0 to 256, and 0 at index 257, which
// stands for every distance past the cut-off. The two rows of `sums` are
// separate running sums, so that additions do not wait on each other.
void add_lattice_terms(const SpatialIndex::Point* p, const SpatialIndex::Point* end, const node& at, double x,
                       double y, double z, const double* table, double sums[2][2]);
