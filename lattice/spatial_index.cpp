// The spatial index (see spatial_index.h).
#include "lattice/spatial_index.h"

#include <algorithm>

void SpatialIndex::clear() {
  dense_ = true;
  for (int a = 0; a < 3; ++a) origin_[a] = extent_[a] = 0;
  grid_.clear();
  table_.clear();
  cells_.clear();
  packed_.clear();
  lattice_count_.clear();
  cell_place_.clear();
  cell_of_bead_.clear();
  rank_of_bead_.clear();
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
  if (whole(x, y, z)) {
    // Into the lattice part: the first other point, if any, goes to the end.
    std::vector<std::uint32_t>& packed = packed_[static_cast<std::size_t>(cell)];
    int& lattice_points = lattice_count_[static_cast<std::size_t>(cell)];
    if (lattice_points != rank) {
      std::swap(points[static_cast<std::size_t>(lattice_points)], points.back());
      rank_of_bead_[static_cast<std::size_t>(points.back().id)] = rank;
      rank = lattice_points;
    }
    if (static_cast<std::size_t>(lattice_points) == packed.size()) packed.resize(packed.size() + kPackedGroup, kFarPacked);
    packed[static_cast<std::size_t>(lattice_points)] = pack(x, y, z);
    ++lattice_points;
  }
  rank_of_bead_[static_cast<std::size_t>(id)] = rank;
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
    packed[static_cast<std::size_t>(hole)] = packed[static_cast<std::size_t>(last)];
    packed[static_cast<std::size_t>(last)] = kFarPacked;
    --lattice_points;
    if (lattice_points % kPackedGroup == 0) packed.resize(static_cast<std::size_t>(lattice_points));
    hole = last;
  }
  put(hole, static_cast<int>(points.size()) - 1);
  points.pop_back();
}

void SpatialIndex::insert(int id, double x, double y, double z) {
  std::size_t need = static_cast<std::size_t>(id) + 1;
  if (cell_of_bead_.size() < need) {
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
  Point& p = cells_[static_cast<std::size_t>(old_cell)][static_cast<std::size_t>(rank_of_bead_[i])];
  const bool lattice = whole(x, y, z);
  if (here[0] == cx && here[1] == cy && here[2] == cz && whole(p.x, p.y, p.z) == lattice) {
    p.x = x;
    p.y = y;
    p.z = z;
    if (lattice) packed_[static_cast<std::size_t>(old_cell)][static_cast<std::size_t>(rank_of_bead_[i])] = pack(x, y, z);
    return;
  }
  take_out(id);
  place(id, find_or_add(cx, cy, cz), x, y, z);
}
