// The one interface every cost of a chain implements: the total of a chain
// and the change of that total when one bead moves, plus the form in which a
// Metropolis trial compares the two states. A cost holds only read-only data
// (it is shared by every model built on the same restraints); what a model
// keeps between trials lives in the model's KeptTotal.
#pragma once

#include <cstdint>
#include <vector>

#include "lattice/double_list.h"

class PairPotential;

// The two costs a trial compares (the change is new_cost - old_cost); the
// model reports the kept one as its current cost.
struct MoveScore {
  double old_cost;
  double new_cost;
};

// A chain's total as a model keeps it between trials: the value, the chain
// version it belongs to and the trials since it was last computed in full.
struct KeptTotal {
  double total = 0.0;
  std::uint64_t version = ~std::uint64_t{0};
  long moves_since_full = 0;
  // What a cost keeps of one model's chain besides its total (the count
  // cost: each bead's row sum at the chain's places; empty for the others),
  // and the trial it scored last, which keep() takes up when it was made.
  std::vector<double> row_sums, now_terms, was_terms;
  std::vector<double> columns;  // the beads' places as three columns (x of every bead, then y, then z)
  std::vector<double> block_sums;  // a count cost's far pairs through blocks: each block's coordinate sums (row_sums: each block's far terms)
  const void* sums_of = nullptr;  // the cost whose row sums these are
  int scored = -1;  // the bead of the last scored trial; -1: none
  double scored_sum = 0.0;
  double scored_from[3] = {0.0, 0.0, 0.0}, scored_to[3] = {0.0, 0.0, 0.0};

  // Notes a trial of bead `index` from `from` to (x, y, z) as the last scored.
  void note_scored(int index, const node& from, double x, double y, double z) {
    scored = index;
    scored_from[0] = from.x;
    scored_from[1] = from.y;
    scored_from[2] = from.z;
    scored_to[0] = x;
    scored_to[1] = y;
    scored_to[2] = z;
  }
};

class ChainCost {
 public:
  virtual ~ChainCost() = default;

  // The cost of beads 0..n-1 of `chain`.
  virtual double total(const Double_list& chain, int n) const = 0;
  // The change of total(chain, n) when bead `index` moves to (x, y, z).
  virtual double change(const Double_list& chain, int n, int index, double x, double y, double z) const = 0;

  // What a trial moving bead `index` to (x, y, z) compares. By default the
  // whole chain's total before and after: the kept total, computed in full
  // when the chain changed since it was kept and every n trials (so that it
  // never drifts), plus the change.
  virtual MoveScore score(const Double_list& chain, int n, int index, double x, double y, double z,
                          KeptTotal& kept) const;
  // After a trial: `current` is the cost of the state the trial left.
  virtual void keep(const Double_list& chain, double current, KeptTotal& kept) const;
  // score(...).old_cost of a move of bead `index` onto its own place, with
  // the same keeping (a kept total brought up to the chain and the trial
  // counted), where a cost can give it without reading the bead's row.
  virtual double kept_cost(const Double_list& chain, int n, int index, KeptTotal& kept) const;
  // score() of a move whose change(chain, n, index, x, y, z) on this very
  // chain is known: where score() adds that change to its kept total, the
  // change is not worked out again; by default the move is scored afresh.
  virtual MoveScore score_known(const Double_list& chain, int n, int index, double x, double y, double z,
                                KeptTotal& kept, double /*change*/) const {
    return score(chain, n, index, x, y, z, kept);
  }

  // Whether the cost forbids moving bead `index` of beads 0..n-1 to
  // (x, y, z) outright, whatever the change (asked only of a move the rule
  // would keep).
  virtual bool forbids(const Double_list& /*chain*/, int /*n*/, int /*index*/, double /*x*/, double /*y*/,
                       double /*z*/) const {
    return false;
  }
  // Bounds of the change from the beads near the move alone, where the cost
  // can give them cheaply (false otherwise). `own` is where the chain's index
  // packs the bead (SpatialIndex::packed_of); both places are lattice points.
  virtual bool change_bounds(const Double_list& /*chain*/, int /*index*/, const std::uint32_t* /*own*/, int /*n*/,
                             double /*x*/, double /*y*/, double /*z*/, double& /*low*/, double& /*high*/) const {
    return false;
  }
  // The pair potential a move cache may keep for this cost (each pair
  // counting once), or null when the cost cannot be kept that way.
  virtual const PairPotential* kept_potential() const { return nullptr; }
  // Hints to the caches only, on a long chain: fetch_ahead for a bead that a
  // coming trial may move (the next draws), fetch for the bead this trial
  // moves, before its move candidates are worked out.
  virtual void fetch_ahead(int /*index*/) const {}
  virtual void fetch(int /*index*/) const {}
};
