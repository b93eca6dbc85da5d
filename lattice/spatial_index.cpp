// The spatial index (see spatial_index.h).
#include "lattice/spatial_index.h"

SpatialIndex::SpatialIndex() : keys_(256, 0), slots_(256, -1) {}

void SpatialIndex::clear() {
  keys_.assign(256, 0);
  slots_.assign(256, -1);
  cells_.clear();
  cell_key_.clear();
  cell_of_bead_.clear();
  rank_of_bead_.clear();
}

int SpatialIndex::find_or_add(std::uint64_t key) {
  std::size_t mask = keys_.size() - 1;
  std::size_t i = hash(key) & mask;
  for (;; i = (i + 1) & mask) {
    if (keys_[i] == key) return slots_[i];
    if (keys_[i] == 0) break;
  }
  if ((cells_.size() + 1) * 2 > keys_.size()) {
    grow();
    return find_or_add(key);
  }
  keys_[i] = key;
  slots_[i] = static_cast<int>(cells_.size());
  cells_.emplace_back();
  cell_key_.push_back(key);
  return slots_[i];
}

void SpatialIndex::grow() {
  std::vector<std::uint64_t> old_keys(keys_.size() * 2, 0);
  std::vector<int> old_slots(slots_.size() * 2, -1);
  old_keys.swap(keys_);
  old_slots.swap(slots_);
  std::size_t mask = keys_.size() - 1;
  for (std::size_t k = 0; k < old_keys.size(); ++k) {
    if (old_keys[k] == 0) continue;
    std::size_t i = hash(old_keys[k]) & mask;
    while (keys_[i] != 0) i = (i + 1) & mask;
    keys_[i] = old_keys[k];
    slots_[i] = old_slots[k];
  }
}

void SpatialIndex::place(int id, int cell, double x, double y, double z) {
  std::vector<Point>& points = cells_[static_cast<std::size_t>(cell)];
  cell_of_bead_[static_cast<std::size_t>(id)] = cell;
  rank_of_bead_[static_cast<std::size_t>(id)] = static_cast<int>(points.size());
  points.push_back(Point{x, y, z, id});
}

void SpatialIndex::insert(int id, double x, double y, double z) {
  std::size_t need = static_cast<std::size_t>(id) + 1;
  if (cell_of_bead_.size() < need) {
    cell_of_bead_.resize(need);
    rank_of_bead_.resize(need);
  }
  place(id, find_or_add(key_of(cell_of(x), cell_of(y), cell_of(z))), x, y, z);
}

void SpatialIndex::move(int id, double x, double y, double z) {
  const std::size_t i = static_cast<std::size_t>(id);
  const int old_cell = cell_of_bead_[i];
  std::vector<Point>& points = cells_[static_cast<std::size_t>(old_cell)];
  const std::uint64_t key = key_of(cell_of(x), cell_of(y), cell_of(z));
  if (key == cell_key_[static_cast<std::size_t>(old_cell)]) {
    Point& p = points[static_cast<std::size_t>(rank_of_bead_[i])];
    p.x = x;
    p.y = y;
    p.z = z;
    return;
  }
  // Leave the old cell: the last point of the cell takes this one's place.
  const int rank = rank_of_bead_[i];
  points[static_cast<std::size_t>(rank)] = points.back();
  rank_of_bead_[static_cast<std::size_t>(points[static_cast<std::size_t>(rank)].id)] = rank;
  points.pop_back();
  place(id, find_or_add(key), x, y, z);
}
