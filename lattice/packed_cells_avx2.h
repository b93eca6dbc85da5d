// The 256-bit vector forms of the loops that read the packed offsets of a
// cell's lattice points (packed_cells.h): the pair potential's sum of table
// terms and the expansion's spacing test. Built where CHROMANNEAL_VECTOR is
// set (base/kernels/vector_build.h), run only where cpu_has_vector_256() holds.
#pragma once

#include <cstdint>

#include "base/kernels/vector_build.h"
#include "lattice/packed_cells.h"

#if defined(CHROMANNEAL_VECTOR)

// add_near_lattice_terms (restraints/lattice_terms.h) for at least one cell.
CHROMANNEAL_TARGET_256 int add_lattice_terms_256(const PackedFormat::LatticeCell* cells, int count,
                                                const std::uint32_t* own, const double* table, int keep_below,
                                                double sums[2][2]);

// lattice_bead_too_close (refinement/close_lattice_beads.h) for a cell with
// at least one lattice point.
CHROMANNEAL_TARGET_256 bool lattice_bead_too_close_256(const PackedFormat::CellView& cell, const int offset[3]);

#endif
