// The lattice loop of the pair potential (see lattice_terms.h).
#include "restraints/lattice_terms.h"

#include "lattice/packed_cells_avx2.h"
#include "lattice/spatial_index.h"

namespace {

// One bead at a time; successive beads go to the two rows of sums in turn.
// Only beads closer than `keep` (squared) to either place are added; returns
// how many were.
int add_terms_plain(const std::uint32_t* p, const std::uint32_t* end, const int at[3], const int to[3],
                    const double* table, int keep, double sums[2][2]) {
  // The squared distance is clamped to 257 so that it can index the table, which therefore needs
  // entries 0 to 257: offsets (10, 10, 10) give 300 and read entry 257.
  auto squared = [](int x, int y, int z, const int c[3]) {
    const int dx = x - c[0], dy = y - c[1], dz = z - c[2];
    const int d2 = dx * dx + dy * dy + dz * dz;
    return d2 < 257 ? d2 : 257;
  };
  int k = 0, kept = 0;
  for (; p != end; ++p) {
    // The word 0x030201 unpacks to x = 1, y = 2, z = 3; z takes every bit from 16 up.
    const int x = static_cast<int>(*p & 0xFF), y = static_cast<int>(*p >> 8 & 0xFF), z = static_cast<int>(*p >> 16);
    const int a = squared(x, y, z, at), b = squared(x, y, z, to);
    // A bead near just one of the two places still adds both terms, so the sums for both places
    // cover the same beads.
    if (a >= keep && b >= keep) continue;
    sums[k][0] += table[a];
    sums[k][1] += table[b];
    // The row changes only after a kept bead, so skipped beads do not affect which row the next
    // one goes to.
    k ^= 1;
    ++kept;
  }
  return kept;
}

int add_cells_plain(const LatticeCell* cells, int count, const std::uint32_t* own, const double* table, int keep,
                    double sums[2][2]) {
  int kept = 0;
  for (const LatticeCell* cell = cells; cell != cells + count; ++cell) {
    const std::uint32_t* p = cell->packed;
    const std::uint32_t* end = p + cell->groups * SpatialIndex::kPackedGroup;
    int at[3], to[3];
    for (int a = 0; a < 3; ++a) {
      at[a] = SpatialIndex::byte_coordinate(cell->at, a);
      to[a] = SpatialIndex::byte_coordinate(cell->to, a);
    }
    // The bead's own word is left out by scanning on either side of it; the second scan starts
    // again at row 0.
    if (own >= p && own < end) {
      kept += add_terms_plain(p, own, at, to, table, keep, sums);
      kept += add_terms_plain(own + 1, end, at, to, table, keep, sums);
    } else {
      kept += add_terms_plain(p, end, at, to, table, keep, sums);
    }
  }
  return kept;
}

}  // namespace

void add_lattice_terms(const LatticeCell* cells, int count, const std::uint32_t* own, const double* table,
                       double sums[2][2]) {
  add_near_lattice_terms(cells, count, own, table, kPastCutoff, sums);
}

int add_near_lattice_terms(const LatticeCell* cells, int count, const std::uint32_t* own, const double* table,
                           int keep_below, double sums[2][2]) {
  // The sums are added to and never cleared here, so the caller must set them first; with no cells
  // they stay as they were.
  if (count <= 0) return 0;
#if defined(CHROMANNEAL_VECTOR)
  if (cpu_has_vector_256()) return add_lattice_terms_256(cells, count, own, table, keep_below, sums);
#endif
  return add_cells_plain(cells, count, own, table, keep_below, sums);
}

// Goes straight to the plain loop, whatever the processor offers.
void add_lattice_terms_portable(const LatticeCell* cells, int count, const std::uint32_t* own, const double* table,
                                double sums[2][2]) {
  add_cells_plain(cells, count, own, table, kPastCutoff, sums);
}

int add_near_lattice_terms_portable(const LatticeCell* cells, int count, const std::uint32_t* own,
                                    const double* table, int keep_below, double sums[2][2]) {
  return add_cells_plain(cells, count, own, table, keep_below, sums);
}
