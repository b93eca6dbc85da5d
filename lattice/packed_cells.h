// The contents of the spatial index's cells: each cell holds its beads'
// coordinates contiguously, its lattice points first, and keeps their offsets
// from the cell's corner packed in 32 bits as well, in groups of eight with
// the box that each group's offsets span; with the byte forms of points and
// query boxes (base/kernels/packed_format.h) that the kernels compare with them.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "base/kernels/packed_format.h"
#include "lattice/cell_lookup.h"

static_assert(CellLookup::kCellEdge <= PackedFormat::kCellEdgeLimit, "a cell's offsets fit its packed form");

// The cells' contents, numbered as CellLookup numbers the cells, and where
// each bead is held (its cell and its rank there).
class PackedCells : public PackedFormat {
 public:
  void clear();
  // A new empty cell, the next number.
  void add_cell();
  // Makes room for bead `id`; ids come in the order 0, 1, 2, ...
  void add_bead(int id) {
    const std::size_t need = static_cast<std::size_t>(id) + 1;
    if (cell_of_bead_.size() + 1 == need) {  // the usual case: the next id
      cell_of_bead_.push_back(0);
      rank_of_bead_.push_back(0);
    } else if (cell_of_bead_.size() < need) {
      cell_of_bead_.resize(need);
      rank_of_bead_.resize(need);
    }
  }
  // Puts bead `id`, at (x, y, z), into `cell`: into its lattice part when
  // (x, y, z) is a lattice point.
  void place(int id, int cell, double x, double y, double z);
  // Takes bead `id` out of its cell, keeping the cell's two parts.
  void take_out(int id);
  // Bead `id` moves to (x, y, z) within its cell (whose cell numbers are
  // cx, cy, cz) and within its part of it.
  void move_within(int id, double x, double y, double z, long cx, long cy, long cz);

  int cell_of_bead(int id) const { return cell_of_bead_[static_cast<std::size_t>(id)]; }
  // True when bead `id` is held in its cell's lattice part.
  bool in_lattice_part(int id) const {
    const std::size_t i = static_cast<std::size_t>(id);
    return rank_of_bead_[i] < lattice_count_[static_cast<std::size_t>(cell_of_bead_[i])];
  }
  // The most points that any cell has held.
  long most_points() const { return most_points_; }

  // Where bead `id` is held.
  const Point* point_of(int id) const {
    const std::size_t i = static_cast<std::size_t>(id);
    return cells_[static_cast<std::size_t>(cell_of_bead_[i])].data() + rank_of_bead_[i];
  }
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
  // The packed offsets of bead `id` when it is a lattice point; else null.
  const std::uint32_t* packed_of(int id) const {
    const std::size_t i = static_cast<std::size_t>(id);
    const std::size_t cell = static_cast<std::size_t>(cell_of_bead_[i]);
    const int rank = rank_of_bead_[i];
    return rank < lattice_count_[cell] ? packed_[cell].data() + rank : nullptr;
  }

  // What a visit of `cell` sees, its lowest corner at cell numbers `place`.
  CellView view(int cell, const CellLookup::Place& place) const {
    const std::size_t c = static_cast<std::size_t>(cell);
    const std::vector<Point>& points = cells_[c];
    const Point* begin = points.data();
    constexpr int kEdge = CellLookup::kCellEdge;
    return CellView{begin, begin + lattice_count_[c], begin + points.size(), packed_[c].data(), boxes_[c].data(),
                    place[0] * kEdge, place[1] * kEdge, place[2] * kEdge};
  }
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

 private:
  // The offsets of a lattice point from its cell's corner, packed.
  static std::uint32_t pack(double x, double y, double z) {
    auto offset = [](double v) {
      const long c = static_cast<long>(v);
      return static_cast<std::uint32_t>(c - CellLookup::cell_of(v) * CellLookup::kCellEdge);
    };
    return offset(x) | offset(y) << 8 | offset(z) << 16;
  }
  // Sets the packed offsets of lattice point `rank` and the box of its group.
  void put_packed(std::size_t cell, int rank, std::uint32_t value);
  void refresh_head(std::size_t cell);  // after a change of the cell's points

  std::vector<std::vector<Point>> cells_;           // lattice points first
  std::vector<std::vector<std::uint32_t>> packed_;  // per cell: its lattice points' offsets, packed, padded
  std::vector<std::vector<std::uint64_t>> boxes_;   // per cell: the box of each group of packed_
  struct Head {  // what the pair potential's loop reads of a cell, in one place
    const std::uint32_t* packed = nullptr;
    const std::uint64_t* boxes = nullptr;
    int lattice_points = 0;
    int points = 0;
    int groups = 0;  // of packed offsets
  };
  std::vector<Head> heads_;          // per cell
  std::vector<int> lattice_count_;   // per cell: its lattice points
  std::vector<int> cell_of_bead_;    // per bead
  std::vector<int> rank_of_bead_;    // per bead: its place in its cell
  long most_points_ = 0;             // the most points any cell has held
};
