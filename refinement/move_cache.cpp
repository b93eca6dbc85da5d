// The move cache of a lattice chain (see move_cache.h).
#include "refinement/move_cache.h"

bool MoveCache::serves(const Double_list& list) {
  if (!engaged_) return false;
  if (!built_ || version_ != list.version()) {
    field.build(list);
    masks_.assign(static_cast<std::size_t>(list.size), kStale);
    version_ = list.version();
    built_ = true;
  }
  return true;
}

void MoveCache::record(bool kept) {
  kept_ += kept ? 1 : 0;
  if (++trials_ < kWindow) return;
  // Keeping the field costs per kept move what a scan of the neighbours
  // costs per trial many times over: measured on the sample and on long
  // chains, it pays below one kept move in 40, and stops paying above one
  // in 16.
  if (engaged_ && kept_ * 16 > trials_) {
    engaged_ = false;
    built_ = false;
  } else if (!engaged_ && kept_ * 40 < trials_) {
    engaged_ = true;
  }
  trials_ = kept_ = 0;
}

void MoveCache::bead_moved(const Double_list& list, int index, double x, double y, double z) {
  field.bead_moved(list, index, x, y, z);
  for (int i = index - 1; i <= index + 1; ++i)
    if (i >= 0 && i < list.size) masks_[static_cast<std::size_t>(i)] = kStale;
  version_ = list.version();
}
