// The inner loop of the pair potential on lattice chains: the potential of
// the lattice beads of one cell against two places at once (a bead's place
// and the place it may move to), from the beads' packed offsets in the cell,
// one table look-up per term. Uses 256-bit vectors where the processor has
// them.
#pragma once

#include <cstdint>

// Adds the potential of the beads whose packed offsets (x in the low byte,
// then y, then z) are [p, end) against the point `at` to sums[.][0] and
// against `to` to sums[.][1]; both points are given relative to the same
// cell corner as the offsets, and lie near the cell (offsets of at most a
// few hundred). `table` holds the potential by whole squared distance, 0 to
// 256, and 0 at index 257, which stands for every distance past the cut-off.
// The two rows of `sums` are separate running sums, so that additions do not
// wait on each other.
void add_lattice_terms(const std::uint32_t* p, const std::uint32_t* end, const int at[3], const int to[3],
                       const double* table, double sums[2][2]);
