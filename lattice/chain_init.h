// Chain initialisation: a chain grown as a random self-avoiding walk on the
// lattice, each new bead drawn from the box around the last bead and tested
// against the spacing rules through the chain's spatial index.
#pragma once

#include <vector>

#include "lattice/double_list.h"
#include "lattice/random.h"

// Fixed distances of the spacing rules (lattice units).
inline constexpr double kMinDistance = 2.0;                       // least bead distance while growing
inline constexpr double kForbiddenDistance = 2.8284271247461903;  // 2 sqrt 2, never allowed
inline constexpr double kMaxDistance = 3.1622776601683795;        // sqrt 10, longest link while growing

// Where a chain grows: lattice points of [0, lattice_size) on each axis, new
// beads at least min_distance from every bead (and never at 2 sqrt 2) and at
// most max_distance from the last one.
struct GrowthRules {
  int lattice_size;
  double min_distance = kMinDistance;
  double max_distance = kMaxDistance;
  // The first bead at the lattice's middle point (a genome held by a sphere
  // about it) instead of a random point.
  bool from_middle = false;
  // When above 0: new beads only within this distance of the middle point
  // (the genome grows inside its sphere).
  double within_middle = 0.0;
};

// The lattice's middle point on each axis.
inline double lattice_middle(int lattice_size) { return static_cast<double>(lattice_size / 2); }

// Grows `chain` (emptied first) to `bead_count` beads; false when a bead
// found no place (the chain is then empty again and the caller may retry).
bool grow_chain(Double_list& chain, int bead_count, const GrowthRules& rules, Random& rng);

// The next bead of `list` (at most one point, none when no draw fits).
std::vector<node> next_bead_candidates(const Double_list& list, const GrowthRules& rules, Random& rng);
