// The inner loop of the pair potential on lattice chains: the potential of
// the lattice beads of one cell against two places at once (a bead's place
// and the place it may move to), from the beads' packed offsets in the cell,
// one table look-up per term. Uses 256-bit vectors where the processor has
// them.
#pragma once

#include <cstdint>

// Adds the potential of the `count` beads whose packed offsets (x in the low
// byte, then y, then z) start at p, but for the one at p + skip (none when
// skip is negative), against the point `at` to sums[.][0] and against `to`
// to sums[.][1]; both points are given relative to the same cell corner as
// the offsets, less than 128 from it on every axis. The offsets are filled
// up to a whole number of groups of 8 with offsets of 255 on every axis,
// which lie past the cut-off. `table` holds the potential by whole squared
// distance, 0 to 256, and 0 at index 257, which stands for every distance
// past the cut-off. The two rows of `sums` are separate running sums, so
// that additions do not wait on each other.
void add_lattice_terms(const std::uint32_t* p, int count, int skip, const int at[3], const int to[3],
                       const double* table, double sums[2][2]);
