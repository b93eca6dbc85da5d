// The pair-potential cost of a chain (the tool's first cost): every pair of
// beads within the cut-off adds the Lennard-Jones term once for each class
// its pair weight counts. A trial compares the moved bead's own cost (its
// terms against every other bead) at its old and new place; the model's
// current cost is that bead cost.
#pragma once

#include <cstdint>

#include "restraints/chain_cost.h"
#include "restraints/pair_potential.h"
#include "restraints/pair_weights.h"

class PairPotentialCost final : public ChainCost {
 public:
  // Both must outlive the cost.
  PairPotentialCost(const PairPotential& potential, const PairWeights& weights)
      : potential_(potential), weights_(weights) {}

  double total(const Double_list& chain, int n) const override;
  double change(const Double_list& chain, int n, int index, double x, double y, double z) const override;
  // The cost of bead `index` against beads 0..n-1 of `chain`, at its place
  // and at (x, y, z), in one pass over its neighbours; the kept total is
  // not used.
  MoveScore score(const Double_list& chain, int n, int index, double x, double y, double z,
                  KeptTotal& kept) const override;
  void keep(const Double_list& /*chain*/, double /*current*/, KeptTotal& /*kept*/) const override {}
  // From the beads within 8 of the two places: beyond that every term lies
  // between minus the well depth and 0, so the rest of the change is bounded
  // by the number of beads the index can hold there. Needs every pair to
  // count once and the bead and (x, y, z) to be lattice points of the index.
  bool change_bounds(const Double_list& chain, int index, const std::uint32_t* own, int n, double x, double y,
                     double z, double& low, double& high) const override;
  const PairPotential* kept_potential() const override;

  // The bead's own costs at both places (what score gives).
  MoveScore bead_costs(const Double_list& chain, int index, int n, double x, double y, double z) const;

 private:
  const PairPotential& potential_;
  const PairWeights& weights_;
};
