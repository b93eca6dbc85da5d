// The spatial index of a bead chain: beads bucketed into cubic cells, each
// cell holding its beads' coordinates contiguously, the cells found through a
// hash table, so that the beads near a point are found by visiting a few
// cells instead of the whole chain. Works for any real coordinates, lattice
// points or not; cells far out are clamped together, which keeps every query
// complete.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

class SpatialIndex {
 public:
  // Edge of a cell in lattice units.
  static constexpr double kCellSize = 16.0;

  struct Point {
    double x, y, z;
    int id;
  };

  SpatialIndex();
  void clear();
  // Adds bead `id`; ids are added in the order 0, 1, 2, ...
  void insert(int id, double x, double y, double z);
  // Bead `id` moves to (x, y, z).
  void move(int id, double x, double y, double z);

  // Calls visit(point) for every bead whose cell overlaps the box
  // [lo_x, hi_x] x [lo_y, hi_y] x [lo_z, hi_z]: a superset of the beads in it.
  template <class Visit>
  void for_each_in_box(double lo_x, double lo_y, double lo_z, double hi_x, double hi_y, double hi_z,
                       Visit&& visit) const {
    const long cx0 = cell_of(lo_x), cx1 = cell_of(hi_x);
    const long cy0 = cell_of(lo_y), cy1 = cell_of(hi_y);
    const long cz0 = cell_of(lo_z), cz1 = cell_of(hi_z);
    for (long cx = cx0; cx <= cx1; ++cx)
      for (long cy = cy0; cy <= cy1; ++cy)
        for (long cz = cz0; cz <= cz1; ++cz) {
          int cell = find(key_of(cx, cy, cz));
          if (cell < 0) continue;
          for (const Point& p : cells_[static_cast<std::size_t>(cell)]) visit(p);
        }
  }

 private:
  static constexpr long kCellLimit = 1L << 20;  // cells per axis each side of 0
  static long cell_of(double v) {
    double c = std::floor(v / kCellSize);
    if (!(c >= -static_cast<double>(kCellLimit))) return -kCellLimit;  // also not a number
    if (c > static_cast<double>(kCellLimit - 1)) return kCellLimit - 1;
    return static_cast<long>(c);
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
  int find(std::uint64_t key) const {
    std::size_t mask = keys_.size() - 1;
    for (std::size_t i = hash(key) & mask;; i = (i + 1) & mask) {
      if (keys_[i] == key) return slots_[i];
      if (keys_[i] == 0) return -1;
    }
  }
  int find_or_add(std::uint64_t key);
  void place(int id, int cell, double x, double y, double z);
  void grow();

  std::vector<std::uint64_t> keys_;  // 0 marks a free entry; cells are never removed
  std::vector<int> slots_;           // cell of each key
  std::vector<std::vector<Point>> cells_;
  std::vector<std::uint64_t> cell_key_;  // per cell
  std::vector<int> cell_of_bead_;        // per bead
  std::vector<int> rank_of_bead_;        // per bead: its place in its cell
};
