// The spatial index (see spatial_index.h).
#include "lattice/spatial_index.h"

void SpatialIndex::insert(int id, double x, double y, double z) {
  cells_.add_bead(id);
  cells_.place(id, find_or_add(cell_of(x), cell_of(y), cell_of(z)), x, y, z);
}

void SpatialIndex::move(int id, double x, double y, double z) {
  const int old_cell = cells_.cell_of_bead(id);
  const long cx = cell_of(x), cy = cell_of(y), cz = cell_of(z);
  const CellLookup::Place& here = lookup_.place(old_cell);
  const bool lattice = whole(x, y, z);
  // A point is in its cell's lattice part exactly when it is on the lattice.
  const bool was_lattice = cells_.in_lattice_part(id);
  if (here[0] == cx && here[1] == cy && here[2] == cz && was_lattice == lattice) {
    cells_.move_within(id, x, y, z, cx, cy, cz);
    return;
  }
  cells_.take_out(id);
  cells_.place(id, find_or_add(cx, cy, cz), x, y, z);
}

void SpatialIndex::step(int id, double x, double y, double z) {
  const int cell = cells_.cell_of_bead(id);
  // Lattice points lie in no clamped cell: the cell is the floor of v / 32.
  const long cx = static_cast<long>(x) >> 5, cy = static_cast<long>(y) >> 5, cz = static_cast<long>(z) >> 5;
  const CellLookup::Place& here = lookup_.place(cell);
  if (here[0] != cx || here[1] != cy || here[2] != cz) {
    cells_.take_out(id);
    cells_.place(id, find_or_add(cx, cy, cz), x, y, z);
    return;
  }
  cells_.move_within(id, x, y, z, cx, cy, cz);
}

int SpatialIndex::lattice_cells_near(const int a[3], const int b[3], int radius, LatticeCell* out) const {
  if (!lookup_.dense()) return -1;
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
    c0 = std::max(c0, lookup_.origin(k));
    c1 = std::min(c1, lookup_.origin(k) + lookup_.extent(k) - 1);
    axis.first = c0 - lookup_.origin(k);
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
  const long row_step = lookup_.extent(1) * lookup_.extent(2), column_step = lookup_.extent(2);
  const int* corner = lookup_.grid() + (axes[0].first * lookup_.extent(1) + axes[1].first) * lookup_.extent(2) + axes[2].first;
  auto fill = [&](int nx, int ny, int nz) {
    for (int i = 0; i < nx; ++i)
      for (int j = 0; j < ny; ++j) {
        const int* row = corner + i * row_step + j * column_step;
        const std::uint32_t at_xy = axes[0].at[i] | axes[1].at[j], to_xy = axes[0].to[i] | axes[1].to[j];
        const std::uint64_t reach_xy = axes[0].reach[i] | axes[1].reach[j];
        for (int k = 0; k < nz; ++k)
          mixed |= cells_.put_lattice_cell(row[k], at_xy | axes[2].at[k], to_xy | axes[2].to[k], reach_xy | axes[2].reach[k],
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
  const long row_step = lookup_.extent(1) * lookup_.extent(2), column_step = lookup_.extent(2);
  int found = 0;
  bool mixed = false;
  for (int i = 0; i < NX; ++i)
    for (int j = 0; j < NY; ++j)
      for (int k = 0; k < NZ; ++k)
        mixed |= cells_.put_lattice_cell(corner[i * row_step + j * column_step + k],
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
  if (!lookup_.dense()) return hashed_cells_close(a, b, radius, out);
  long c0[3], first[3];
  int low[3], high[3], shape = 0;
  for (int k = 0; k < 3; ++k) {
    low[k] = std::min(a[k], b[k]) - radius;
    high[k] = std::max(a[k], b[k]) + radius;
    c0[k] = std::max(static_cast<long>(low[k] >> 5), lookup_.origin(k));
    const long c1 = std::min(static_cast<long>(high[k] >> 5), lookup_.origin(k) + lookup_.extent(k) - 1);
    if (c1 < c0[k]) return 0;
    first[k] = c0[k] - lookup_.origin(k);
    shape = 2 * shape + static_cast<int>(c1 > c0[k]);
  }
  CloseAxes axes;
  close_axes(a, b, low, high, c0, axes);
  const int* corner = lookup_.grid() + (first[0] * lookup_.extent(1) + first[1]) * lookup_.extent(2) + first[2];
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
        mixed |= cells_.put_lattice_cell(lookup_.find(c0[0] + i, c0[1] + j, c0[2] + k), axes.at[0][i] | axes.at[1][j] | axes.at[2][k],
                                  axes.to[0][i] | axes.to[1][j] | axes.to[2][k],
                                  axes.reach[0][i] | axes.reach[1][j] | axes.reach[2][k], out, found);
  return mixed ? -1 : found;
}
