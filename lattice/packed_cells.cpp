// The contents of the spatial index's cells (see packed_cells.h).
#include "lattice/packed_cells.h"

#include "base/kernels/packed_groups.h"

void PackedCells::clear() {
  cells_.clear();
  packed_.clear();
  boxes_.clear();
  heads_.clear();
  lattice_count_.clear();
  cell_of_bead_.clear();
  rank_of_bead_.clear();
  most_points_ = 0;
}

void PackedCells::add_cell() {
  cells_.emplace_back();
  packed_.emplace_back();
  boxes_.emplace_back();
  heads_.emplace_back();
  lattice_count_.push_back(0);
}

void PackedCells::place(int id, int cell, double x, double y, double z) {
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

void PackedCells::refresh_head(std::size_t cell) {
  heads_[cell] = Head{packed_[cell].data(), boxes_[cell].data(), lattice_count_[cell],
                      static_cast<int>(cells_[cell].size()), static_cast<int>(packed_[cell].size() / kPackedGroup)};
}

void PackedCells::put_packed(std::size_t cell, int rank, std::uint32_t value) {
  const std::size_t first = static_cast<std::size_t>(rank / kPackedGroup * kPackedGroup);
  std::uint32_t* group = packed_[cell].data() + first;
  const std::size_t lane = static_cast<std::size_t>(rank) - first;
  boxes_[cell][first / kPackedGroup] = put_in_group(group, lane, value);
}

void PackedCells::take_out(int id) {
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

void PackedCells::move_within(int id, double x, double y, double z, long cx, long cy, long cz) {
  const std::size_t i = static_cast<std::size_t>(id);
  const int cell = cell_of_bead_[i];
  const int rank = rank_of_bead_[i];
  Point& p = cells_[static_cast<std::size_t>(cell)][static_cast<std::size_t>(rank)];
  p.x = x;
  p.y = y;
  p.z = z;
  if (rank < lattice_count_[static_cast<std::size_t>(cell)]) {
    // pack(x, y, z), from the cell already found.
    const auto offset = [](double v, long c) {
      return static_cast<std::uint32_t>(static_cast<long>(v) - c * CellLookup::kCellEdge);
    };
    put_packed(static_cast<std::size_t>(cell), rank, offset(x, cx) | offset(y, cy) << 8 | offset(z, cz) << 16);
  }
}
