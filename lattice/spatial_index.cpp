// The spatial index (see spatial_index.h).
#include "lattice/spatial_index.h"

SpatialIndex::SpatialIndex() : keys_(256, 0), heads_(256, -1) {}

void SpatialIndex::clear() {
  keys_.assign(256, 0);
  heads_.assign(256, -1);
  cells_ = 0;
  cell_.clear();
  next_.clear();
  prev_.clear();
}

int& SpatialIndex::head_slot(std::uint64_t key) {
  std::size_t mask = keys_.size() - 1;
  std::size_t i = hash(key) & mask;
  for (;; i = (i + 1) & mask) {
    if (keys_[i] == key) return heads_[i];
    if (keys_[i] == 0) break;
  }
  if ((cells_ + 1) * 2 > keys_.size()) {
    grow();
    return head_slot(key);
  }
  keys_[i] = key;
  heads_[i] = -1;
  ++cells_;
  return heads_[i];
}

void SpatialIndex::grow() {
  std::vector<std::uint64_t> old_keys(keys_.size() * 2, 0);
  std::vector<int> old_heads(heads_.size() * 2, -1);
  old_keys.swap(keys_);
  old_heads.swap(heads_);
  std::size_t mask = keys_.size() - 1;
  for (std::size_t k = 0; k < old_keys.size(); ++k) {
    if (old_keys[k] == 0) continue;
    std::size_t i = hash(old_keys[k]) & mask;
    while (keys_[i] != 0) i = (i + 1) & mask;
    keys_[i] = old_keys[k];
    heads_[i] = old_heads[k];
  }
}

void SpatialIndex::link(int id, std::uint64_t key) {
  int& head = head_slot(key);
  std::size_t i = static_cast<std::size_t>(id);
  cell_[i] = key;
  prev_[i] = -1;
  next_[i] = head;
  if (head >= 0) prev_[static_cast<std::size_t>(head)] = id;
  head = id;
}

void SpatialIndex::unlink(int id) {
  std::size_t i = static_cast<std::size_t>(id);
  if (prev_[i] >= 0) next_[static_cast<std::size_t>(prev_[i])] = next_[i];
  else head_slot(cell_[i]) = next_[i];
  if (next_[i] >= 0) prev_[static_cast<std::size_t>(next_[i])] = prev_[i];
}

void SpatialIndex::insert(int id, double x, double y, double z) {
  std::size_t need = static_cast<std::size_t>(id) + 1;
  if (cell_.size() < need) {
    cell_.resize(need);
    next_.resize(need);
    prev_.resize(need);
  }
  link(id, key_of(cell_of(x), cell_of(y), cell_of(z)));
}

void SpatialIndex::move(int id, double x, double y, double z) {
  std::uint64_t key = key_of(cell_of(x), cell_of(y), cell_of(z));
  if (key == cell_[static_cast<std::size_t>(id)]) return;
  unlink(id);
  link(id, key);
}
