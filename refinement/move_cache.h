// What one-step moves on a lattice chain keep between trials while few of
// them are kept: the move candidates of every bead, as a mask over the 27
// points around it, and the pair-potential field of the chain. A trial then
// reads a mask and two sums; only a kept move costs work in proportion to the
// beads around it. The cache is engaged while the kept fraction of recent
// trials is low and dropped while it is high, where scanning the neighbours
// at every trial is the cheaper way.
#pragma once

#include <cstdint>
#include <vector>

#include "lattice/double_list.h"
#include "restraints/potential_field.h"

class MoveCache {
 public:
  static constexpr std::uint32_t kStale = 1u << 31;  // a mask to compute again

  explicit MoveCache(const PairPotential& potential)
      : field(potential), holds_potential(PotentialField::holds(potential)) {}

  // True when the cache serves the next trial on `list`; brings it up to
  // date first when the list changed since it last saw it.
  bool serves(const Double_list& list);
  // Counts one trial of either kind, and decides at the end of each window
  // of trials whether the cache serves the next ones.
  void record(bool kept);

  // Candidate mask of bead `index`: bit s set when the point at slot s (see
  // PotentialField) is a candidate; kStale when unknown.
  std::uint32_t& mask(int index) { return masks_[static_cast<std::size_t>(index)]; }
  // Bead `index` of `list` has moved from (x, y, z).
  void bead_moved(const Double_list& list, int index, double x, double y, double z);

  PotentialField field;
  const bool holds_potential;  // the field can hold this potential (else never used)

 private:
  static constexpr int kWindow = 4096;  // trials between two decisions
  bool engaged_ = false;
  bool built_ = false;
  std::uint64_t version_ = 0;  // the list's version the cache agrees with
  int trials_ = 0;
  int kept_ = 0;
  std::vector<std::uint32_t> masks_;
};
