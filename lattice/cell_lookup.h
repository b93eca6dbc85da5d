// Finding the spatial index's cells: cubes of 32 lattice units, each known by
// its cell numbers and found through a dense grid over the region the cells
// occupy, or through a hash table once that region grows too large. Cell
// numbers of far-out coordinates are clamped together, which keeps every
// query complete; the visits list the cells near a box or around a point.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

class CellLookup {
 public:
  // Edge of a cell in lattice units (a power of two: cell numbers are exact).
  static constexpr double kCellSize = 32.0;
  static constexpr int kCellEdge = 32;  // the same, as an integer
  using Place = std::array<int, 3>;     // the cell numbers of a cell

  CellLookup() { clear(); }
  void clear();

  // The cell numbers of a coordinate: the floor of v / kCellSize, clamped
  // to the outermost cells.
  static long cell_of(double v) {
    const double c = v * (1.0 / kCellSize);
    if (!(c >= -static_cast<double>(kCellLimit))) return -kCellLimit;  // also not a number
    if (c >= static_cast<double>(kCellLimit - 1)) return kCellLimit - 1;
    // The floor, by truncation (a call to floor is not inlined everywhere).
    const long t = static_cast<long>(c);
    return static_cast<double>(t) > c ? t - 1 : t;
  }

  // The cell at (cx, cy, cz), or -1.
  int find(long cx, long cy, long cz) const {
    if (dense_) {
      const long ix = cx - origin_[0], iy = cy - origin_[1], iz = cz - origin_[2];
      if (ix < 0 || iy < 0 || iz < 0 || ix >= extent_[0] || iy >= extent_[1] || iz >= extent_[2]) return -1;
      return grid_[static_cast<std::size_t>((ix * extent_[1] + iy) * extent_[2] + iz)];
    }
    const std::uint64_t key = key_of(cx, cy, cz);
    const std::size_t mask = table_.size() - 1;
    for (std::size_t i = hash(key) & mask;; i = (i + 1) & mask) {
      if (table_[i].key == key) return table_[i].cell;
      if (table_[i].key == 0) return -1;
    }
  }
  // Enters a new cell at (cx, cy, cz), where there is none yet, and returns
  // its number: cells are numbered 0, 1, 2, ... and never removed.
  int add(long cx, long cy, long cz);
  // The cell numbers of cell `cell`.
  const Place& place(int cell) const { return places_[static_cast<std::size_t>(cell)]; }

  // The dense grid, for the listings that step through it directly: cell
  // numbers (cx, cy, cz) sit at grid()[((cx - origin(0)) * extent(1) + cy -
  // origin(1)) * extent(2) + cz - origin(2)], -1 where there is no cell.
  bool dense() const { return dense_; }
  long origin(int axis) const { return origin_[axis]; }
  long extent(int axis) const { return extent_[axis]; }
  const int* grid() const { return grid_.data(); }

  // Calls visit(cell) for every cell that lies within `radius` of the box
  // [lo_x, hi_x] x [lo_y, hi_y] x [lo_z, hi_z].
  template <class Visit>
  void for_each_cell_near(double lo_x, double lo_y, double lo_z, double hi_x, double hi_y, double hi_z, double radius,
                          Visit&& visit) const {
    const long cx0 = cell_of(lo_x - radius), cx1 = cell_of(hi_x + radius);
    const long cy0 = cell_of(lo_y - radius), cy1 = cell_of(hi_y + radius);
    const long cz0 = cell_of(lo_z - radius), cz1 = cell_of(hi_z + radius);
    const double reach2 = radius * radius * (1.0 + 1e-9) + 1e-9;
    if (cx1 - cx0 >= kMaxSpan || cy1 - cy0 >= kMaxSpan || cz1 - cz0 >= kMaxSpan ||
        (cx1 - cx0 < kPrunedSpan && cy1 - cy0 < kPrunedSpan && cz1 - cz0 < kPrunedSpan)) {
      // A wide query, or one of a few cells a side (where skipping corner
      // cells saves less than it costs): every cell in the range.
      for (long cx = cx0; cx <= cx1; ++cx)
        for (long cy = cy0; cy <= cy1; ++cy) visit_run(cx, cy, cz0, cz1, visit);
      return;
    }
    double gx2[kMaxSpan], gy2[kMaxSpan], gz2[kMaxSpan];
    for (long c = cx0; c <= cx1; ++c) gx2[c - cx0] = squared_gap(c, lo_x, hi_x);
    for (long c = cy0; c <= cy1; ++c) gy2[c - cy0] = squared_gap(c, lo_y, hi_y);
    for (long c = cz0; c <= cz1; ++c) gz2[c - cz0] = squared_gap(c, lo_z, hi_z);
    for (long cx = cx0; cx <= cx1; ++cx) {
      const double ax = gx2[cx - cx0];
      if (ax > reach2) continue;
      for (long cy = cy0; cy <= cy1; ++cy) {
        const double axy = ax + gy2[cy - cy0];
        if (axy > reach2) continue;
        // The gaps along z fall to 0 and rise again: the cells within reach
        // form one run.
        long from = cz0, to = cz1;
        while (from <= to && axy + gz2[from - cz0] > reach2) ++from;
        while (to >= from && axy + gz2[to - cz0] > reach2) --to;
        if (from <= to) visit_run(cx, cy, from, to, visit);
      }
    }
  }

  // Calls visit(cell) for every cell that the cube of half side `radius`
  // (below the cell edge) around (x, y, z) overlaps: at most eight cells,
  // each looked up directly.
  template <class Visit>
  void for_each_cell_around(double x, double y, double z, double radius, Visit&& visit) const {
    const long cx0 = cell_of(x - radius), cx1 = cell_of(x + radius);
    const long cy0 = cell_of(y - radius), cy1 = cell_of(y + radius);
    const long cz0 = cell_of(z - radius), cz1 = cell_of(z + radius);
    for (long cx = cx0; cx <= cx1; ++cx)
      for (long cy = cy0; cy <= cy1; ++cy)
        for (long cz = cz0; cz <= cz1; ++cz) {
          const int cell = find(cx, cy, cz);
          if (cell >= 0) visit(cell);
        }
  }

 private:
  static constexpr long kCellLimit = 1L << 20;   // cells per axis each side of 0
  static constexpr long kDenseCells = 1L << 21;  // largest dense grid
  static constexpr long kMaxSpan = 16;           // most cells per axis of a pruned query
  static constexpr long kPrunedSpan = 4;         // fewest cells per axis worth pruning
  // Squared distance from the cell's span on one axis to [lo, hi]; the
  // clamped outermost cells hold beads beyond their span and count as 0.
  static double squared_gap(long c, double lo, double hi) {
    if (c <= -kCellLimit || c >= kCellLimit - 1) return 0.0;
    const double start = static_cast<double>(c) * kCellSize, end = start + kCellSize;
    double g = 0.0;
    if (start > hi) g = start - hi;
    else if (end < lo) g = lo - end;
    return g * g;
  }
  // Visits the cells (cx, cy, cz) for cz from `from` to `to`.
  template <class Visit>
  void visit_run(long cx, long cy, long from, long to, Visit&& visit) const {
    if (dense_) {
      const long ix = cx - origin_[0], iy = cy - origin_[1];
      if (ix < 0 || iy < 0 || ix >= extent_[0] || iy >= extent_[1]) return;
      const long z0 = std::max(from - origin_[2], 0L), z1 = std::min(to - origin_[2], extent_[2] - 1);
      const int* row = grid_.data() + (ix * extent_[1] + iy) * extent_[2];
      for (long iz = z0; iz <= z1; ++iz) {
        const int cell = row[iz];
        if (cell >= 0) visit(cell);
      }
      return;
    }
    for (long cz = from; cz <= to; ++cz) {
      const int cell = find(cx, cy, cz);
      if (cell >= 0) visit(cell);
    }
  }
  static std::uint64_t key_of(long cx, long cy, long cz) {
    auto part = [](long c) { return static_cast<std::uint64_t>(c + kCellLimit); };
    return (part(cx) << 42) | (part(cy) << 21) | part(cz) | (std::uint64_t{1} << 63);
  }
  static std::size_t hash(std::uint64_t key) {
    key ^= key >> 29;
    key *= 0xBF58476D1CE4E5B9ull;
    key ^= key >> 32;
    return static_cast<std::size_t>(key);
  }
  void index_cell(int cell);  // enters an existing cell into the grid or the hash table
  void rebuild(long lo[3], long hi[3]);
  void to_hash();

  bool dense_ = true;
  long origin_[3] = {0, 0, 0};
  long extent_[3] = {0, 0, 0};
  std::vector<int> grid_;  // dense mode: cell of each grid place, or -1
  struct Entry {
    std::uint64_t key;  // 0 marks a free entry
    int cell;
  };
  std::vector<Entry> table_;    // hash mode
  std::vector<Place> places_;   // cell numbers of each cell
};
