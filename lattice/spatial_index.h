// The spatial index of a bead chain: beads bucketed into cubic cells, each
// cell holding its beads' coordinates contiguously, so that the beads near a
// point are found by visiting a few cells instead of the whole chain. Cells
// are found through a dense grid over the region the chain occupies, or a
// hash table once that region grows too large. Works for any real
// coordinates, lattice points or not; cells far out are clamped together,
// which keeps every query complete. Each cell holds its lattice points
// first, and keeps their offsets from the cell's corner packed in 32 bits
// as well, in groups of eight with the box that each group's offsets span,
// for the pair potential's inner loop.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

class SpatialIndex {
 public:
  // Edge of a cell in lattice units (a power of two: cell numbers are exact).
  static constexpr double kCellSize = 32.0;
  static constexpr int kCellEdge = 32;  // the same, as an integer

  struct Point {
    double x, y, z;
    int id;
  };
  // Lattice points: whole coordinates of at most this size (they never fall
  // in the clamped outermost cells, and their integer forms cannot overflow).
  static constexpr double kLatticeLimit = 16777216.0;  // 2^24
  static constexpr int kPackedGroup = 8;
  static constexpr std::uint32_t kFarPacked = 0x005A5A5A;  // 90 on every axis
  // Group boxes come in runs of this many, filled up with a box that meets
  // no query (its byte 3 exceeds every query's), so that runs can be tested
  // at once.
  static constexpr int kBoxRun = 4;
  static constexpr std::uint64_t kNeverBox = std::uint64_t{0x40} << 24;

  // What a visit of one cell sees. The cell holds its lattice points in
  // [begin, off) and its other points in [off, end). For the lattice points
  // `packed` also holds their offsets from the cell's lowest corner (ox, oy,
  // oz), in order: x in the low byte, then y, then z; it is filled up to a
  // whole number of groups of kPackedGroup with kFarPacked, an offset of 90
  // on every axis (past the cut-off from any point that a query near the
  // cell can ask about, and small enough for byte arithmetic). `boxes`
  // holds, for each group, the box its lattice points span, in the form of
  // group_box, followed by kNeverBox up to a whole number of kBoxRun.
  struct CellView {
    const Point* begin;
    const Point* off;
    const Point* end;
    const std::uint32_t* packed;
    const std::uint64_t* boxes;
    int ox, oy, oz;
  };

  // The lattice part of one cell as seen from two lattice points a and b:
  // `groups` groups of packed offsets at `packed` (at least 1), the box of
  // each group at `boxes` (filled up as in CellView), the two points relative to the cell's corner in
  // the form of byte_form (within -17 and 48 of it on every axis when the
  // cell lies within a cut-off of 16 of them), and `reach`, the box within
  // the cut-off of both (as query_box gives it).
  struct LatticeCell {
    const std::uint32_t* packed;
    const std::uint64_t* boxes;
    int groups;
    std::uint32_t at, to;
    std::uint64_t reach;
  };

  // A point relative to a cell's corner (each coordinate -128 to 127) in the
  // form of the packed offsets, as bytes in two's complement; and back.
  static std::uint32_t byte_form(const int v[3]) {
    return static_cast<std::uint32_t>(v[0] & 0xFF) | static_cast<std::uint32_t>(v[1] & 0xFF) << 8 |
           static_cast<std::uint32_t>(v[2] & 0xFF) << 16;
  }
  static int byte_coordinate(std::uint32_t form, int axis) {
    return static_cast<int>(static_cast<std::int8_t>(form >> (8 * axis) & 0xFF));
  }

  // Fills `out` (room for 27) with the lattice parts of the cells that
  // for_each_cell_parts_near visits for the box of lattice points a and b
  // and the whole radius `radius` (at most kCellEdge), in the same order,
  // leaving out empty cells; the reach of each is the box a to b widened by
  // `radius`. Returns their count, or -1 when some such cell also holds
  // points off the lattice or the cells are not in a dense grid.
  int lattice_cells_near(const int a[3], const int b[3], int radius, LatticeCell* out) const;
  // The same for a radius of at most kCloseRadius, where the box spans at
  // most two cells a side: both cells of each axis are worked out without a
  // branch, and the cells are listed by the shape of the box. Unlike
  // lattice_cells_near it also works on cells in the hash table (a and b
  // must then be lattice points).
  static constexpr int kCloseRadius = 15;
  int lattice_cells_close(const int a[3], const int b[3], int radius, LatticeCell* out) const;
  // At least the number of points, on the lattice or not, within `radius`
  // of the lattice points a or b on every axis: the cells that can hold
  // them times the most points that any cell has held.
  long points_near_bound(const int a[3], const int b[3], int radius) const {
    long cells = 1;
    for (int k = 0; k < 3; ++k) {
      const int low = std::min(a[k], b[k]) - radius, high = std::max(a[k], b[k]) + radius;
      cells *= (high >> 5) - (low >> 5) + 1;  // floor division by the cell edge
    }
    return cells * most_points_;
  }

  // A box of offsets within a cell, lo[a] to hi[a] on axis a (each 0 to 31),
  // as eight bytes: lo on axes 0 to 2 in bytes 0 to 2, 63 - hi in bytes 4 to
  // 6, the other bytes 0.
  static std::uint64_t group_box(const int lo[3], const int hi[3]) {
    static_assert(kCellEdge <= 64, "offsets within a cell fit the box form");
    std::uint64_t box = 0;
    for (int a = 0; a < 3; ++a)
      box |= static_cast<std::uint64_t>(lo[a]) << (8 * a) | static_cast<std::uint64_t>(63 - hi[a]) << (8 * a + 32);
    return box;
  }
  // A query box lo[a] to hi[a] (any values, relative to the same corner), in
  // the form that box_meets compares: hi in bytes 0 to 2, 63 - lo in bytes 4
  // to 6, each clamped to 0..63 (which can only widen the box).
  static std::uint64_t query_box(const int lo[3], const int hi[3]) {
    auto clamp = [](int v) { return static_cast<std::uint64_t>(std::clamp(v, 0, 63)); };
    std::uint64_t box = 0;
    for (int a = 0; a < 3; ++a) box |= clamp(hi[a]) << (8 * a) | (63 - clamp(lo[a])) << (8 * a + 32);
    return box;
  }
  // True when a group's box and a query box share a point: every byte of
  // the group's form is at most the query's, found for all bytes at once
  // (64 + query - group stays within its byte and reaches 64 just then).
  static bool box_meets(std::uint64_t group, std::uint64_t query) {
    constexpr std::uint64_t kSixtyFour = 0x4040404040404040ull;
    return ((query + kSixtyFour - group) & kSixtyFour) == kSixtyFour;
  }

  SpatialIndex() { clear(); }
  void clear();
  // Adds bead `id`; ids are added in the order 0, 1, 2, ...
  void insert(int id, double x, double y, double z);
  // Bead `id` moves to (x, y, z).
  void move(int id, double x, double y, double z);
  // The same when the bead is on a lattice point and so is (x, y, z).
  void step(int id, double x, double y, double z);

  // Where bead `id` is held.
  const Point* point_of(int id) const {
    const std::size_t i = static_cast<std::size_t>(id);
    return cells_[static_cast<std::size_t>(cell_of_bead_[i])].data() + rank_of_bead_[i];
  }

  // The packed offsets of bead `id` when it is a lattice point; else null.
  // Starts fetching where bead `id` is held (its cell and rank).
  void fetch_ahead(int id) const {
    __builtin_prefetch(cell_of_bead_.data() + id);
    __builtin_prefetch(rank_of_bead_.data() + id);
  }
  // Starts fetching the packed offsets and boxes of bead `id`'s cell.
  void fetch_cell_of(int id) const {
    const Head& head = heads_[static_cast<std::size_t>(cell_of_bead_[static_cast<std::size_t>(id)])];
    if (head.groups == 0) return;  // no lattice part
    __builtin_prefetch(head.packed);
    if (head.groups >= 2) __builtin_prefetch(head.packed + 2 * kPackedGroup);
    __builtin_prefetch(head.boxes);
  }
  const std::uint32_t* packed_of(int id) const {
    const std::size_t i = static_cast<std::size_t>(id);
    const std::size_t cell = static_cast<std::size_t>(cell_of_bead_[i]);
    const int rank = rank_of_bead_[i];
    return rank < lattice_count_[cell] ? packed_[cell].data() + rank : nullptr;
  }

  // True for a point on the lattice: every coordinate a whole number, within
  // the lattice limit.
  static bool whole(double x, double y, double z) {
    auto on = [](double v) { return std::fabs(v) <= kLatticeLimit && v == static_cast<double>(static_cast<long>(v)); };
    return on(x) && on(y) && on(z);
  }

  // Calls visit(begin, end) with the beads of every cell that lies within
  // `radius` of the box [lo_x, hi_x] x [lo_y, hi_y] x [lo_z, hi_z].
  template <class VisitCell>
  void for_each_cell_near(double lo_x, double lo_y, double lo_z, double hi_x, double hi_y, double hi_z, double radius,
                          VisitCell&& visit) const {
    for_each_cell_parts_near(lo_x, lo_y, lo_z, hi_x, hi_y, hi_z, radius,
                             [&](const CellView& cell) { visit(cell.begin, cell.end); });
  }

  // The same, as visit(view) with the cell's CellView.
  template <class VisitCell>
  void for_each_cell_parts_near(double lo_x, double lo_y, double lo_z, double hi_x, double hi_y, double hi_z,
                                double radius, VisitCell&& visit) const {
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

  // Calls visit(view) with the CellView of every cell that the cube of half
  // side `radius` (below the cell edge) around (x, y, z) overlaps: at most
  // eight cells, each looked up directly. For the short spacing tests.
  template <class VisitCell>
  void for_each_cell_parts_around(double x, double y, double z, double radius, VisitCell&& visit) const {
    const long cx0 = cell_of(x - radius), cx1 = cell_of(x + radius);
    const long cy0 = cell_of(y - radius), cy1 = cell_of(y + radius);
    const long cz0 = cell_of(z - radius), cz1 = cell_of(z + radius);
    for (long cx = cx0; cx <= cx1; ++cx)
      for (long cy = cy0; cy <= cy1; ++cy)
        for (long cz = cz0; cz <= cz1; ++cz) {
          const int cell = find(cx, cy, cz);
          if (cell >= 0) visit_cell(cell, visit);
        }
  }

  // Calls visit(point) for every bead of every cell that lies within
  // `radius` of the box [lo_x, hi_x] x [lo_y, hi_y] x [lo_z, hi_z]: a superset
  // of the beads within `radius` of the box.
  template <class Visit>
  void for_each_near(double lo_x, double lo_y, double lo_z, double hi_x, double hi_y, double hi_z, double radius,
                     Visit&& visit) const {
    for_each_cell_near(lo_x, lo_y, lo_z, hi_x, hi_y, hi_z, radius, [&](const Point* begin, const Point* end) {
      for (const Point* p = begin; p != end; ++p) visit(*p);
    });
  }

  // Every bead whose cell overlaps the box.
  template <class Visit>
  void for_each_in_box(double lo_x, double lo_y, double lo_z, double hi_x, double hi_y, double hi_z,
                       Visit&& visit) const {
    for_each_near(lo_x, lo_y, lo_z, hi_x, hi_y, hi_z, 0.0, visit);
  }

 private:
  using Cell = std::array<int, 3>;
  static constexpr long kCellLimit = 1L << 20;   // cells per axis each side of 0
  static constexpr long kDenseCells = 1L << 21;  // largest dense grid
  static constexpr long kMaxSpan = 16;           // most cells per axis of a pruned query
  static constexpr long kPrunedSpan = 4;         // fewest cells per axis worth pruning
  static long cell_of(double v) {
    const double c = v * (1.0 / kCellSize);
    if (!(c >= -static_cast<double>(kCellLimit))) return -kCellLimit;  // also not a number
    if (c >= static_cast<double>(kCellLimit - 1)) return kCellLimit - 1;
    // The floor, by truncation (a call to floor is not inlined everywhere).
    const long t = static_cast<long>(c);
    return static_cast<double>(t) > c ? t - 1 : t;
  }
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
        if (cell >= 0) visit_cell(cell, visit);
      }
      return;
    }
    for (long cz = from; cz <= to; ++cz) {
      const int cell = find(cx, cy, cz);
      if (cell >= 0) visit_cell(cell, visit);
    }
  }
  template <class Visit>
  void visit_cell(int cell, Visit&& visit) const {
    const std::size_t c = static_cast<std::size_t>(cell);
    const std::vector<Point>& points = cells_[c];
    const Point* begin = points.data();
    const Cell& place = cell_place_[c];
    visit(CellView{begin, begin + lattice_count_[c], begin + points.size(), packed_[c].data(), boxes_[c].data(),
                   place[0] * kCellEdge, place[1] * kCellEdge, place[2] * kCellEdge});
  }
  // The offsets of a lattice point from its cell's corner, packed.
  static std::uint32_t pack(double x, double y, double z) {
    auto offset = [](double v) {
      const long c = static_cast<long>(v);
      return static_cast<std::uint32_t>(c - cell_of(v) * kCellEdge);
    };
    return offset(x) | offset(y) << 8 | offset(z) << 16;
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
  int find_or_add(long cx, long cy, long cz);
  // Writes the lattice part of grid entry `cell` (-1: none) seen from the
  // byte forms at and to, with its reach, to out[found], and counts it when
  // it holds lattice points; returns whether it also holds other points.
  bool put_lattice_cell(int cell, std::uint32_t at, std::uint32_t to, std::uint64_t reach, LatticeCell* out,
                        int& found) const {
    const Head& head = heads_[static_cast<std::size_t>(cell < 0 ? 0 : cell)];
    const bool exists = cell >= 0;
    LatticeCell& view = out[found];
    view.packed = head.packed;
    __builtin_prefetch(head.packed);
    view.boxes = head.boxes;
    view.groups = head.groups;
    view.at = at;
    view.to = to;
    view.reach = reach;
    found += exists & (head.lattice_points > 0);
    return exists & (head.lattice_points != head.points);
  }
  // What lattice_cells_close works out per axis: the parts of the byte
  // forms and of the reach for the first cell and the one after it.
  struct CloseAxes {
    std::uint32_t at[3][2], to[3][2];
    std::uint64_t reach[3][2];
  };
  // The part of lattice_cells_close that lists NX x NY x NZ cells.
  template <int NX, int NY, int NZ>
  int close_cells(const int* corner, const CloseAxes& axes, LatticeCell* out) const;
  // The byte forms and reaches of both cells of each axis, from the first.
  static void close_axes(const int a[3], const int b[3], const int low[3], const int high[3], const long first_cell[3],
                         CloseAxes& axes);
  // lattice_cells_close on cells in the hash table.
  int hashed_cells_close(const int a[3], const int b[3], int radius, LatticeCell* out) const;
  void index_cell(int cell);  // enters an existing cell into the grid or the hash table
  void rebuild(long lo[3], long hi[3]);
  void to_hash();
  void place(int id, int cell, double x, double y, double z);
  void take_out(int id);  // from its cell, keeping the cell's two parts
  // Sets the packed offsets of lattice point `rank` and the box of its group.
  void put_packed(std::size_t cell, int rank, std::uint32_t value);
  void refresh_head(std::size_t cell);          // after a change of the cell's points

  bool dense_ = true;
  long origin_[3] = {0, 0, 0};
  long extent_[3] = {0, 0, 0};
  std::vector<int> grid_;            // dense mode: cell of each grid place, or -1
  struct Entry {
    std::uint64_t key;  // 0 marks a free entry
    int cell;
  };
  std::vector<Entry> table_;  // hash mode
  std::vector<std::vector<Point>> cells_;  // cells are never removed; lattice points first
  std::vector<std::vector<std::uint32_t>> packed_;  // per cell: its lattice points' offsets, packed, padded
  std::vector<std::vector<std::uint64_t>> boxes_;   // per cell: the box of each group of packed_
  struct Head {  // what the pair potential's loop reads of a cell, in one place
    const std::uint32_t* packed = nullptr;
    const std::uint64_t* boxes = nullptr;
    int lattice_points = 0;
    int points = 0;
    int groups = 0;  // of packed offsets
  };
  std::vector<Head> heads_;  // per cell
  std::vector<int> lattice_count_;                  // per cell: its lattice points
  std::vector<Cell> cell_place_;           // cell numbers of each cell
  std::vector<int> cell_of_bead_;          // per bead
  std::vector<int> rank_of_bead_;          // per bead: its place in its cell
  long most_points_ = 0;                   // the most points any cell has held
};
