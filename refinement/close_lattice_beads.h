// The expansion's spacing test against the lattice beads of one index cell,
// from their packed offsets: whether any of them lies too close to a lattice
// point (closer than 2, or exactly 2 sqrt 2 away). Between lattice points the
// squared distance is whole, so "too close" means a squared distance of 0 to
// 3, or 8. Runs the kernel of the table (base/kernels/packed_loops.h).
#pragma once

#include <cstdint>

#include "lattice/spatial_index.h"

// True when some lattice bead of `cell` (its packed offsets and group boxes)
// lies at a squared distance of 0, 1, 2, 3 or 8 from the lattice point whose
// offsets from the cell's corner are `offset` (each within -8 and 40).
bool lattice_bead_too_close(const SpatialIndex::CellView& cell, const int offset[3]);

// The same, one bead at a time from the cell's points: what processors
// without 256-bit vectors run.
bool lattice_bead_too_close_portable(const SpatialIndex::CellView& cell, const int offset[3]);
