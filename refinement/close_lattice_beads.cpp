// The spacing test against a cell's lattice beads (see close_lattice_beads.h).
#include "refinement/close_lattice_beads.h"

#include "base/kernels/kernel_table.h"

bool lattice_bead_too_close_portable(const SpatialIndex::CellView& cell, const int offset[3]) {
  return cell.off != cell.begin && plain_kernels().lattice_bead_too_close(cell, offset);
}

bool lattice_bead_too_close(const SpatialIndex::CellView& cell, const int offset[3]) {
  if (cell.off == cell.begin) return false;
  return kernels().lattice_bead_too_close(cell, offset);
}
