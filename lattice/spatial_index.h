// The spatial index of a bead chain: beads bucketed into cubic cells, so that
// the beads near a point are found by visiting a few cells instead of the
// whole chain. Works for any real coordinates, lattice points or not. The
// cells are found as cell_lookup.h finds them and hold their beads as
// packed_cells.h keeps them (lattice points first, also packed); this class
// keeps the two in step and lists the lattice parts of the cells around a
// move for the pair potential's inner loop.
#pragma once

#include <algorithm>
#include <cstdint>

#include "lattice/cell_lookup.h"
#include "lattice/packed_cells.h"

// The names of the cells' form (Point, CellView, LatticeCell, the byte and
// box forms, whole) are PackedFormat's, reached as SpatialIndex:: as well.
class SpatialIndex : public PackedFormat {
 public:
  static constexpr double kCellSize = CellLookup::kCellSize;
  static constexpr int kCellEdge = CellLookup::kCellEdge;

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
    return cells * cells_.most_points();
  }

  SpatialIndex() { clear(); }
  void clear() {
    lookup_.clear();
    cells_.clear();
  }
  // Adds bead `id`; ids are added in the order 0, 1, 2, ...
  void insert(int id, double x, double y, double z);
  // Bead `id` moves to (x, y, z).
  void move(int id, double x, double y, double z);
  // The same when the bead is on a lattice point and so is (x, y, z).
  void step(int id, double x, double y, double z);

  // Where bead `id` is held.
  const Point* point_of(int id) const { return cells_.point_of(id); }
  // Starts fetching where bead `id` is held (its cell and rank).
  void fetch_ahead(int id) const { cells_.fetch_ahead(id); }
  // Starts fetching the packed offsets and boxes of bead `id`'s cell.
  void fetch_cell_of(int id) const { cells_.fetch_cell_of(id); }
  // The packed offsets of bead `id` when it is a lattice point; else null.
  const std::uint32_t* packed_of(int id) const { return cells_.packed_of(id); }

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
    lookup_.for_each_cell_near(lo_x, lo_y, lo_z, hi_x, hi_y, hi_z, radius,
                               [&](int cell) { visit(cells_.view(cell, lookup_.place(cell))); });
  }

  // Calls visit(view) with the CellView of every cell that the cube of half
  // side `radius` (below the cell edge) around (x, y, z) overlaps: at most
  // eight cells, each looked up directly. For the short spacing tests.
  template <class VisitCell>
  void for_each_cell_parts_around(double x, double y, double z, double radius, VisitCell&& visit) const {
    lookup_.for_each_cell_around(x, y, z, radius, [&](int cell) { visit(cells_.view(cell, lookup_.place(cell))); });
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
  static long cell_of(double v) { return CellLookup::cell_of(v); }
  int find_or_add(long cx, long cy, long cz) {
    const int found = lookup_.find(cx, cy, cz);
    if (found >= 0) return found;
    cells_.add_cell();
    return lookup_.add(cx, cy, cz);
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

  CellLookup lookup_;
  PackedCells cells_;
};
