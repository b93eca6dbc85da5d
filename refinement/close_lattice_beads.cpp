// The spacing test against a cell's lattice beads (see close_lattice_beads.h).
#include "refinement/close_lattice_beads.h"

#include "lattice/packed_cells_avx2.h"

namespace {

// The squared distances 4 to 7 pass although 8, a longer one, does not, so this cannot become a
// single threshold.
bool too_close_whole(long d2) { return d2 < 4 || d2 == 8; }

}  // namespace

bool lattice_bead_too_close_portable(const SpatialIndex::CellView& cell, const int offset[3]) {
  // The cell's points hold lattice coordinates, so the corner is added to the offsets first.
  const long x = cell.ox + offset[0], y = cell.oy + offset[1], z = cell.oz + offset[2];
  for (const SpatialIndex::Point* q = cell.begin; q != cell.off; ++q) {
    const long dx = static_cast<long>(q->x) - x, dy = static_cast<long>(q->y) - y, dz = static_cast<long>(q->z) - z;
    if (too_close_whole(dx * dx + dy * dy + dz * dz)) return true;
  }
  return false;
}

bool lattice_bead_too_close(const SpatialIndex::CellView& cell, const int offset[3]) {
  // Lattice beads fill begin up to off; equal ends mean there is none to collide with.
  if (cell.off == cell.begin) return false;
#if defined(CHROMANNEAL_VECTOR)
  if (cpu_has_vector_256()) return lattice_bead_too_close_256(cell, offset);
#endif
  return lattice_bead_too_close_portable(cell, offset);
}
