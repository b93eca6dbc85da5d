// The spatial index (see spatial_index.h).
#include "lattice/spatial_index.h"

#include <algorithm>
#include <array>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

void SpatialIndex::clear() {
  dense_ = true;
  for (int a = 0; a < 3; ++a) origin_[a] = extent_[a] = 0;
  grid_.clear();
  table_.clear();
  cells_.clear();
  packed_.clear();
  boxes_.clear();
  heads_.clear();
  lattice_count_.clear();
  cell_place_.clear();
  cell_of_bead_.clear();
  rank_of_bead_.clear();
  most_points_ = 0;
}

void SpatialIndex::index_cell(int cell) {
  const Cell& c = cell_place_[static_cast<std::size_t>(cell)];
  if (dense_) {
    const long ix = c[0] - origin_[0], iy = c[1] - origin_[1], iz = c[2] - origin_[2];
    grid_[static_cast<std::size_t>((ix * extent_[1] + iy) * extent_[2] + iz)] = cell;
    return;
  }
  const std::uint64_t key = key_of(c[0], c[1], c[2]);
  const std::size_t mask = table_.size() - 1;
  std::size_t i = hash(key) & mask;
  while (table_[i].key != 0) i = (i + 1) & mask;
  table_[i] = Entry{key, cell};
}

void SpatialIndex::rebuild(long lo[3], long hi[3]) {
  for (int a = 0; a < 3; ++a) {
    origin_[a] = lo[a];
    extent_[a] = hi[a] - lo[a] + 1;
  }
  grid_.assign(static_cast<std::size_t>(extent_[0] * extent_[1] * extent_[2]), -1);
  for (int cell = 0; cell < static_cast<int>(cells_.size()); ++cell) index_cell(cell);
}

void SpatialIndex::to_hash() {
  dense_ = false;
  grid_.clear();
  grid_.shrink_to_fit();
  std::size_t size = 256;
  while (size < 2 * (cells_.size() + 1)) size *= 2;
  table_.assign(size, Entry{0, -1});
  for (int cell = 0; cell < static_cast<int>(cells_.size()); ++cell) index_cell(cell);
}

int SpatialIndex::find_or_add(long cx, long cy, long cz) {
  const int found = find(cx, cy, cz);
  if (found >= 0) return found;
  const int cell = static_cast<int>(cells_.size());
  cells_.emplace_back();
  packed_.emplace_back();
  boxes_.emplace_back();
  heads_.emplace_back();
  lattice_count_.push_back(0);
  cell_place_.push_back(Cell{static_cast<int>(cx), static_cast<int>(cy), static_cast<int>(cz)});
  if (dense_) {
    const long at[3] = {cx, cy, cz};
    bool inside = !grid_.empty();
    for (int a = 0; a < 3 && inside; ++a) inside = at[a] >= origin_[a] && at[a] < origin_[a] + extent_[a];
    if (!inside) {
      // Grow the grid around the region, with room to spare on every side.
      long lo[3], hi[3];
      long cells = 1;
      for (int a = 0; a < 3; ++a) {
        long old_lo = grid_.empty() ? at[a] : origin_[a];
        long old_hi = grid_.empty() ? at[a] : origin_[a] + extent_[a] - 1;
        long low = std::min(old_lo, at[a]), high = std::max(old_hi, at[a]);
        long spare = std::max(4L, (high - low + 1) / 2);
        lo[a] = low - spare;
        hi[a] = high + spare;
        cells *= hi[a] - lo[a] + 1;
        if (cells > kDenseCells) break;
      }
      // Either way every cell, the new one included, is entered anew.
      if (cells > kDenseCells) to_hash();
      else rebuild(lo, hi);
      return cell;
    }
    index_cell(cell);
    return cell;
  }
  if ((cells_.size() + 1) * 2 > table_.size()) {
    to_hash();  // a larger table, with every cell entered again
    return cell;
  }
  index_cell(cell);
  return cell;
}

void SpatialIndex::place(int id, int cell, double x, double y, double z) {
  std::vector<Point>& points = cells_[static_cast<std::size_t>(cell)];
  cell_of_bead_[static_cast<std::size_t>(id)] = cell;
  int rank = static_cast<int>(points.size());
  points.push_back(Point{x, y, z, id});
  most_points_ = std::max(most_points_, static_cast<long>(points.size()));
  if (whole(x, y, z)) {
    // Into the lattice part: the first other point, if any, goes to the end.
    std::vector<std::uint32_t>& packed = packed_[static_cast<std::size_t>(cell)];
    int& lattice_points = lattice_count_[static_cast<std::size_t>(cell)];
    if (lattice_points != rank) {
      std::swap(points[static_cast<std::size_t>(lattice_points)], points.back());
      rank_of_bead_[static_cast<std::size_t>(points.back().id)] = rank;
      rank = lattice_points;
    }
    if (static_cast<std::size_t>(lattice_points) == packed.size()) {
      packed.resize(packed.size() + kPackedGroup, kFarPacked);
      std::vector<std::uint64_t>& boxes = boxes_[static_cast<std::size_t>(cell)];
      if (boxes.size() * kPackedGroup < packed.size()) boxes.resize(boxes.size() + kBoxRun, kNeverBox);
    }
    put_packed(static_cast<std::size_t>(cell), lattice_points, pack(x, y, z));
    ++lattice_points;
  }
  rank_of_bead_[static_cast<std::size_t>(id)] = rank;
  refresh_head(static_cast<std::size_t>(cell));
}

void SpatialIndex::refresh_head(std::size_t cell) {
  heads_[cell] = Head{packed_[cell].data(), boxes_[cell].data(), lattice_count_[cell],
                      static_cast<int>(cells_[cell].size()), static_cast<int>(packed_[cell].size() / kPackedGroup)};
}

namespace {

#if defined(__SSE2__)
// For each lane of a group of eight, a group with that lane's bits all set.
constexpr std::array<std::array<std::uint32_t, 8>, 8> kOneLane = [] {
  std::array<std::array<std::uint32_t, 8>, 8> lanes{};
  for (std::size_t lane = 0; lane < 8; ++lane) lanes[lane][lane] = 0xFFFFFFFFu;
  return lanes;
}();
#endif

}  // namespace

void SpatialIndex::put_packed(std::size_t cell, int rank, std::uint32_t value) {
  const std::size_t first = static_cast<std::size_t>(rank / kPackedGroup * kPackedGroup);
  std::uint32_t* group = packed_[cell].data() + first;
  const std::size_t lane = static_cast<std::size_t>(rank) - first;
#if defined(__SSE2__)
  // The group is read before the value is written, and the value put in its
  // lane in registers: a wide read of bytes just written narrowly would wait
  // for the write to land. Then bytewise least and greatest offsets over the
  // eight, with 128-bit byte arithmetic: the filling (90 on every axis, above
  // any offset) never sets the least, and is taken as 0 for the greatest.
  // Every caller's group holds at least one lattice point.
  static_assert(kPackedGroup == 8, "two 128-bit loads hold a group");
  const __m128i far = _mm_set1_epi32(static_cast<int>(kFarPacked));
  const __m128i put = _mm_set1_epi32(static_cast<int>(value));
  const __m128i lane_low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kOneLane[lane].data()));
  const __m128i lane_high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kOneLane[lane].data() + 4));
  const __m128i a = _mm_or_si128(_mm_andnot_si128(lane_low, _mm_loadu_si128(reinterpret_cast<const __m128i*>(group))),
                                 _mm_and_si128(lane_low, put));
  const __m128i b =
      _mm_or_si128(_mm_andnot_si128(lane_high, _mm_loadu_si128(reinterpret_cast<const __m128i*>(group + 4))),
                   _mm_and_si128(lane_high, put));
  group[lane] = value;
  __m128i least = _mm_min_epu8(a, b);
  __m128i most = _mm_max_epu8(_mm_andnot_si128(_mm_cmpeq_epi32(a, far), a),
                              _mm_andnot_si128(_mm_cmpeq_epi32(b, far), b));
  least = _mm_min_epu8(least, _mm_shuffle_epi32(least, 0x4E));
  most = _mm_max_epu8(most, _mm_shuffle_epi32(most, 0x4E));
  least = _mm_min_epu8(least, _mm_shuffle_epi32(least, 0xB1));
  most = _mm_max_epu8(most, _mm_shuffle_epi32(most, 0xB1));
  const auto lo = static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_cvtsi128_si32(least)) & 0xFFFFFF);
  const auto hi = static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_cvtsi128_si32(most)) & 0xFFFFFF);
  // As group_box: lo in bytes 0 to 2, 63 - hi in bytes 4 to 6 (no byte borrows: hi <= 63).
  boxes_[cell][first / kPackedGroup] = lo | (0x3F3F3Full - hi) << 32;
#else
  group[lane] = value;
  int lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
  for (int k = 0; k < kPackedGroup; ++k) {
    if (group[k] == kFarPacked) continue;
    for (int a = 0; a < 3; ++a) {
      const int v = static_cast<int>(group[k] >> (8 * a) & 0xFF);
      lo[a] = std::min(lo[a], v);
      hi[a] = std::max(hi[a], v);
    }
  }
  boxes_[cell][first / kPackedGroup] = group_box(lo, hi);
#endif
}

void SpatialIndex::take_out(int id) {
  const std::size_t i = static_cast<std::size_t>(id);
  const int cell = cell_of_bead_[i];
  std::vector<Point>& points = cells_[static_cast<std::size_t>(cell)];
  std::vector<std::uint32_t>& packed = packed_[static_cast<std::size_t>(cell)];
  int& lattice_points = lattice_count_[static_cast<std::size_t>(cell)];
  auto put = [&](int to, int from) {
    if (to == from) return;
    points[static_cast<std::size_t>(to)] = points[static_cast<std::size_t>(from)];
    rank_of_bead_[static_cast<std::size_t>(points[static_cast<std::size_t>(to)].id)] = to;
  };
  int hole = rank_of_bead_[i];
  if (hole < lattice_points) {
    // The last lattice point fills the hole, the last point of all the
    // lattice part's new gap.
    const int last = lattice_points - 1;
    put(hole, last);
    const std::uint32_t moved = packed[static_cast<std::size_t>(last)];
    --lattice_points;
    if (lattice_points % kPackedGroup == 0) {
      packed.resize(static_cast<std::size_t>(lattice_points));
      std::vector<std::uint64_t>& boxes = boxes_[static_cast<std::size_t>(cell)];
      const std::size_t groups = packed.size() / kPackedGroup;
      boxes[groups] = kNeverBox;
      if (groups % kBoxRun == 0) boxes.resize(groups);
    } else {
      put_packed(static_cast<std::size_t>(cell), last, kFarPacked);
    }
    if (hole < lattice_points) put_packed(static_cast<std::size_t>(cell), hole, moved);
    hole = last;
  }
  put(hole, static_cast<int>(points.size()) - 1);
  points.pop_back();
  refresh_head(static_cast<std::size_t>(cell));
}

void SpatialIndex::insert(int id, double x, double y, double z) {
  const std::size_t need = static_cast<std::size_t>(id) + 1;
  if (cell_of_bead_.size() + 1 == need) {  // the usual case: the next id
    cell_of_bead_.push_back(0);
    rank_of_bead_.push_back(0);
  } else if (cell_of_bead_.size() < need) {
    cell_of_bead_.resize(need);
    rank_of_bead_.resize(need);
  }
  place(id, find_or_add(cell_of(x), cell_of(y), cell_of(z)), x, y, z);
}

void SpatialIndex::move(int id, double x, double y, double z) {
  const std::size_t i = static_cast<std::size_t>(id);
  const int old_cell = cell_of_bead_[i];
  const long cx = cell_of(x), cy = cell_of(y), cz = cell_of(z);
  const Cell& here = cell_place_[static_cast<std::size_t>(old_cell)];
  const int rank = rank_of_bead_[i];
  const bool lattice = whole(x, y, z);
  // A point is in its cell's lattice part exactly when it is on the lattice.
  const bool was_lattice = rank < lattice_count_[static_cast<std::size_t>(old_cell)];
  if (here[0] == cx && here[1] == cy && here[2] == cz && was_lattice == lattice) {
    Point& p = cells_[static_cast<std::size_t>(old_cell)][static_cast<std::size_t>(rank)];
    p.x = x;
    p.y = y;
    p.z = z;
    if (lattice) {
      // pack(x, y, z), from the cell already found.
      const auto offset = [](double v, long c) {
        return static_cast<std::uint32_t>(static_cast<long>(v) - c * kCellEdge);
      };
      put_packed(static_cast<std::size_t>(old_cell), rank, offset(x, cx) | offset(y, cy) << 8 | offset(z, cz) << 16);
    }
    return;
  }
  take_out(id);
  place(id, find_or_add(cx, cy, cz), x, y, z);
}

void SpatialIndex::step(int id, double x, double y, double z) {
  const std::size_t i = static_cast<std::size_t>(id);
  const int cell = cell_of_bead_[i];
  // Lattice points lie in no clamped cell: the cell is the floor of v / 32.
  const long cx = static_cast<long>(x) >> 5, cy = static_cast<long>(y) >> 5, cz = static_cast<long>(z) >> 5;
  const Cell& here = cell_place_[static_cast<std::size_t>(cell)];
  if (here[0] != cx || here[1] != cy || here[2] != cz) {
    take_out(id);
    place(id, find_or_add(cx, cy, cz), x, y, z);
    return;
  }
  const int rank = rank_of_bead_[i];
  Point& p = cells_[static_cast<std::size_t>(cell)][static_cast<std::size_t>(rank)];
  p.x = x;
  p.y = y;
  p.z = z;
  const auto offset = [](double v, long c) { return static_cast<std::uint32_t>(static_cast<long>(v) - c * kCellEdge); };
  put_packed(static_cast<std::size_t>(cell), rank, offset(x, cx) | offset(y, cy) << 8 | offset(z, cz) << 16);
}

int SpatialIndex::lattice_cells_near(const int a[3], const int b[3], int radius, LatticeCell* out) const {
  if (!dense_) return -1;
  // Per axis, the cells in range and, for each, the two points and the
  // reach's part of the query box relative to its corner.
  struct Axis {
    long first;
    int n;
    std::uint32_t at[3], to[3];  // this axis's byte of the byte forms
    std::uint64_t reach[3];
  } axes[3];
  for (int k = 0; k < 3; ++k) {
    Axis& axis = axes[k];
    const int low = std::min(a[k], b[k]) - radius, high = std::max(a[k], b[k]) + radius;
    long c0 = low >> 5, c1 = high >> 5;  // floor division by the cell edge
    static_assert(kCellEdge == 32, "cells of 32");
    c0 = std::max(c0, origin_[k]);
    c1 = std::min(c1, origin_[k] + extent_[k] - 1);
    axis.first = c0 - origin_[k];
    axis.n = c1 < c0 ? 0 : static_cast<int>(c1 - c0 + 1);
    if (axis.n == 0) return 0;
    for (int i = 0; i < axis.n; ++i) {
      const int corner = static_cast<int>((c0 + i) * kCellEdge);
      axis.at[i] = static_cast<std::uint32_t>((a[k] - corner) & 0xFF) << (8 * k);
      axis.to[i] = static_cast<std::uint32_t>((b[k] - corner) & 0xFF) << (8 * k);
      // The cell starts at most at `high` and ends at least at `low`, so
      // each end of the reach needs clamping on one side only.
      const std::uint64_t reach_high = static_cast<std::uint64_t>(std::min(high - corner, 63));
      const std::uint64_t reach_low = static_cast<std::uint64_t>(std::max(low - corner, 0));
      axis.reach[i] = reach_high << (8 * k) | (63 - reach_low) << (8 * k + 32);
    }
  }
  // The cells in order; a place without a cell, or a cell without lattice
  // points, is written and then passed over (without a branch on it). Most
  // moves have two cells on every axis: that case runs with fixed counts.
  int found = 0;
  bool mixed = false;
  const long row_step = extent_[1] * extent_[2], column_step = extent_[2];
  const int* corner = grid_.data() + (axes[0].first * extent_[1] + axes[1].first) * extent_[2] + axes[2].first;
  auto fill = [&](int nx, int ny, int nz) {
    for (int i = 0; i < nx; ++i)
      for (int j = 0; j < ny; ++j) {
        const int* row = corner + i * row_step + j * column_step;
        const std::uint32_t at_xy = axes[0].at[i] | axes[1].at[j], to_xy = axes[0].to[i] | axes[1].to[j];
        const std::uint64_t reach_xy = axes[0].reach[i] | axes[1].reach[j];
        for (int k = 0; k < nz; ++k)
          mixed |= put_lattice_cell(row[k], at_xy | axes[2].at[k], to_xy | axes[2].to[k], reach_xy | axes[2].reach[k],
                                    out, found);
      }
  };
  if (axes[0].n == 2 && axes[1].n == 2 && axes[2].n == 2) fill(2, 2, 2);
  else fill(axes[0].n, axes[1].n, axes[2].n);
  if (mixed) return -1;
  return found;
}

template <int NX, int NY, int NZ>
int SpatialIndex::close_cells(const int* corner, const CloseAxes& axes, LatticeCell* out) const {
  const long row_step = extent_[1] * extent_[2], column_step = extent_[2];
  int found = 0;
  bool mixed = false;
  for (int i = 0; i < NX; ++i)
    for (int j = 0; j < NY; ++j)
      for (int k = 0; k < NZ; ++k)
        mixed |= put_lattice_cell(corner[i * row_step + j * column_step + k],
                                  axes.at[0][i] | axes.at[1][j] | axes.at[2][k],
                                  axes.to[0][i] | axes.to[1][j] | axes.to[2][k],
                                  axes.reach[0][i] | axes.reach[1][j] | axes.reach[2][k], out, found);
  return mixed ? -1 : found;
}

inline void SpatialIndex::close_axes(const int a[3], const int b[3], const int low[3], const int high[3],
                                     const long first_cell[3], CloseAxes& axes) {
  for (int k = 0; k < 3; ++k) {
    for (int i = 0; i < 2; ++i) {
      const int corner = static_cast<int>((first_cell[k] + i) * kCellEdge);
      axes.at[k][i] = static_cast<std::uint32_t>((a[k] - corner) & 0xFF) << (8 * k);
      axes.to[k][i] = static_cast<std::uint32_t>((b[k] - corner) & 0xFF) << (8 * k);
      // The first cell starts at most at `high` and ends at least at `low`;
      // the second, when it is in range, starts above `low`.
      const std::uint64_t reach_high = static_cast<std::uint64_t>(std::min(high[k] - corner, 63));
      const std::uint64_t reach_low = static_cast<std::uint64_t>(std::max(low[k] - corner, 0));
      axes.reach[k][i] = reach_high << (8 * k) | (63 - reach_low) << (8 * k + 32);
    }
  }
}

int SpatialIndex::lattice_cells_close(const int a[3], const int b[3], int radius, LatticeCell* out) const {
  if (!dense_) return hashed_cells_close(a, b, radius, out);
  long c0[3], first[3];
  int low[3], high[3], shape = 0;
  for (int k = 0; k < 3; ++k) {
    low[k] = std::min(a[k], b[k]) - radius;
    high[k] = std::max(a[k], b[k]) + radius;
    c0[k] = std::max(static_cast<long>(low[k] >> 5), origin_[k]);
    const long c1 = std::min(static_cast<long>(high[k] >> 5), origin_[k] + extent_[k] - 1);
    if (c1 < c0[k]) return 0;
    first[k] = c0[k] - origin_[k];
    shape = 2 * shape + static_cast<int>(c1 > c0[k]);
  }
  CloseAxes axes;
  close_axes(a, b, low, high, c0, axes);
  const int* corner = grid_.data() + (first[0] * extent_[1] + first[1]) * extent_[2] + first[2];
  switch (shape) {
    case 0: return close_cells<1, 1, 1>(corner, axes, out);
    case 1: return close_cells<1, 1, 2>(corner, axes, out);
    case 2: return close_cells<1, 2, 1>(corner, axes, out);
    case 3: return close_cells<1, 2, 2>(corner, axes, out);
    case 4: return close_cells<2, 1, 1>(corner, axes, out);
    case 5: return close_cells<2, 1, 2>(corner, axes, out);
    case 6: return close_cells<2, 2, 1>(corner, axes, out);
    default: return close_cells<2, 2, 2>(corner, axes, out);
  }
}

int SpatialIndex::hashed_cells_close(const int a[3], const int b[3], int radius, LatticeCell* out) const {
  // Each cell from the hash table (lattice points lie in no clamped cell).
  long c0[3];
  int low[3], high[3], n[3];
  for (int k = 0; k < 3; ++k) {
    low[k] = std::min(a[k], b[k]) - radius;
    high[k] = std::max(a[k], b[k]) + radius;
    c0[k] = low[k] >> 5;
    n[k] = (high[k] >> 5) > c0[k] ? 2 : 1;
  }
  CloseAxes axes;
  close_axes(a, b, low, high, c0, axes);
  int found = 0;
  bool mixed = false;
  for (int i = 0; i < n[0]; ++i)
    for (int j = 0; j < n[1]; ++j)
      for (int k = 0; k < n[2]; ++k)
        mixed |= put_lattice_cell(find(c0[0] + i, c0[1] + j, c0[2] + k), axes.at[0][i] | axes.at[1][j] | axes.at[2][k],
                                  axes.to[0][i] | axes.to[1][j] | axes.to[2][k],
                                  axes.reach[0][i] | axes.reach[1][j] | axes.reach[2][k], out, found);
  return mixed ? -1 : found;
}
