// The pair potential around every bead of a lattice chain, kept up to date
// move by move. For each bead it holds the potential of that bead against all
// the others, at the bead's own place and at each of the 26 lattice points
// next to it: the old cost and every possible new cost of a one-step move.
// A trial then reads two sums instead of scanning the neighbours; a kept move
// updates the sums of the beads around its two places. The sums are exact
// fixed-point integers, so adding and later removing a term leaves no trace.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "lattice/double_list.h"
#include "restraints/pair_potential.h"

class PotentialField {
 public:
  // Offsets (sx, sy, sz) in {-1, 0, 1}^3, numbered 9(sx+1) + 3(sy+1) + (sz+1)
  // as the move candidates are enumerated; slot 13 is the bead's own place.
  static constexpr int kSlots = 27;
  static constexpr int kOwnPlace = 13;

  explicit PotentialField(const PairPotential& potential);

  // True when the potential's values fit the fixed-point sums with room for
  // any chain (finite, and far from the 128-bit limit) and its well is deep
  // enough for the unit to resolve it (at least kShallowestWell units, or 0
  // everywhere); otherwise the field must not be used.
  static bool holds(const PairPotential& potential);

  // Every bead of `list`, whose beads all sit on lattice points.
  void build(const Double_list& list);
  // Bead `index` has moved from (x, y, z) to its place in `list`.
  void bead_moved(const Double_list& list, int index, double x, double y, double z);

  // Pair-potential cost of bead `index` with its place offset by `slot`;
  // not a number when another bead stands on that point.
  double cost(int index, int slot) const;

  std::size_t bytes() const { return sums_.capacity() * sizeof(Sums); }

 private:
  __extension__ typedef __int128 Fixed;
  static constexpr double kScale = 0x1p40;  // fixed-point unit: 2^-40
  static constexpr double kShallowestWell = 8.0;  // in units; delta0 = 1e-6 gives 11
  static constexpr int kTableSize = 3 * 18 * 18;  // per-axis offsets clamped to 17

  struct Sums {
    Fixed value[kSlots];
    std::uint32_t on_point[kSlots];  // other beads standing exactly on the slot's point
  };

  // Adds `sign` times the terms of a bead at offset (dx, dy, dz) from the
  // slots' centre (other bead minus centre), to every slot of `sums`.
  void add_terms(Sums& sums, long dx, long dy, long dz, int sign) const;
  void rebuild_bead(const Double_list& list, int index);

  std::array<Fixed, kTableSize> table_{};  // by whole squared distance; 0 at 0 and past the cut-off
  std::vector<Sums> sums_;
};
