// The plain forms of the packed cells' loops (see packed_loops.h): one bead
// at a time, every group, no box test.
#include "base/kernels/packed_loops.h"

namespace kernels_plain {

namespace {

// Successive beads go to the two rows of sums in turn. Only beads closer
// than `keep` (squared) to either place are added; returns how many were.
int add_terms(const std::uint32_t* p, const std::uint32_t* end, const int at[3], const int to[3], const double* table,
              int keep, double sums[2][2]) {
  auto squared = [](int x, int y, int z, const int c[3]) {
    const int dx = x - c[0], dy = y - c[1], dz = z - c[2];
    const int d2 = dx * dx + dy * dy + dz * dz;
    return d2 < 257 ? d2 : 257;
  };
  int k = 0, kept = 0;
  for (; p != end; ++p) {
    const int x = static_cast<int>(*p & 0xFF), y = static_cast<int>(*p >> 8 & 0xFF), z = static_cast<int>(*p >> 16);
    const int a = squared(x, y, z, at), b = squared(x, y, z, to);
    if (a >= keep && b >= keep) continue;
    sums[k][0] += table[a];
    sums[k][1] += table[b];
    k ^= 1;
    ++kept;
  }
  return kept;
}

bool too_close_whole(long d2) { return d2 < 4 || d2 == 8; }

}  // namespace

int add_lattice_terms(const PackedFormat::LatticeCell* cells, int count, const std::uint32_t* own,
                      const double* table, int keep_below, double sums[2][2]) {
  int kept = 0;
  for (const PackedFormat::LatticeCell* cell = cells; cell != cells + count; ++cell) {
    const std::uint32_t* p = cell->packed;
    const std::uint32_t* end = p + cell->groups * PackedFormat::kPackedGroup;
    int at[3], to[3];
    for (int a = 0; a < 3; ++a) {
      at[a] = PackedFormat::byte_coordinate(cell->at, a);
      to[a] = PackedFormat::byte_coordinate(cell->to, a);
    }
    if (own >= p && own < end) {
      kept += add_terms(p, own, at, to, table, keep_below, sums);
      kept += add_terms(own + 1, end, at, to, table, keep_below, sums);
    } else {
      kept += add_terms(p, end, at, to, table, keep_below, sums);
    }
  }
  return kept;
}

// From the cell's points themselves, which lie on the lattice.
bool lattice_bead_too_close(const PackedFormat::CellView& cell, const int offset[3]) {
  const long x = cell.ox + offset[0], y = cell.oy + offset[1], z = cell.oz + offset[2];
  for (const PackedFormat::Point* q = cell.begin; q != cell.off; ++q) {
    const long dx = static_cast<long>(q->x) - x, dy = static_cast<long>(q->y) - y, dz = static_cast<long>(q->z) - z;
    if (too_close_whole(dx * dx + dy * dy + dz * dz)) return true;
  }
  return false;
}

}  // namespace kernels_plain
