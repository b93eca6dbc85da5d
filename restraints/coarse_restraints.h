// The coarse (or only) chain's restraints: the dense 0/1 contact and delta
// matrices, the counts the count cost reads, and the costs and tables built
// from them on first use (safely from several threads). Shared, read-only,
// by every model that still scores its coarse chain: each model holds it
// until its coarse chain is annealed, and the last one holding it frees it,
// so that the fine chains can take its memory.
#pragma once

#include "base/built_once.h"
#include "restraints/chain_cost.h"
#include "restraints/contact_data.h"
#include "restraints/cost_settings.h"
#include "restraints/count_cost.h"
#include "restraints/matrix.h"
#include "restraints/pair_potential.h"
#include "restraints/pair_potential_cost.h"
#include "restraints/pair_weights.h"
#include "restraints/restraint_cost.h"

class CoarseRestraints {
 public:
  // `counts` (with their counts) are kept for the count cost and the report.
  CoarseRestraints(Matrix contact_matrix, Matrix delta_matrix, ContactData counts, const CostSettings& settings);
  CoarseRestraints(const CoarseRestraints&) = delete;
  CoarseRestraints& operator=(const CoarseRestraints&) = delete;

  const Matrix& contact_matrix() const { return contact_matrix_; }
  const Matrix& delta_matrix() const { return delta_matrix_; }
  const ContactData& counts() const { return counts_; }

  // The cost of `kind` on the coarse chain.
  const ChainCost& cost(CostKind kind) const {
    switch (kind) {
      case CostKind::restraint:
        return restraint_cost();
      case CostKind::counts:
        return count_cost();
      case CostKind::pair_potential:
        break;
    }
    return pair_cost();
  }
  const PairPotentialCost& pair_cost() const {
    if (const PairPotentialCost* ready = pair_cost_.ready()) return *ready;
    return build_pair_cost();
  }
  // The count cost, with the observed zeros, and the settings it is built
  // with (a chain of the same counts summed takes them too).
  const CountCost& count_cost() const;
  CountCostSettings count_settings() const;
  // How often each pair counts in the pair potential.
  const PairWeights& weights() const;

 private:
  const RestraintCost& restraint_cost() const;
  const PairPotentialCost& build_pair_cost() const;

  CostSettings settings_;
  Matrix contact_matrix_;
  Matrix delta_matrix_;
  ContactData counts_;
  PairPotential potential_;
  BuiltOnce<PairWeights> weights_;
  BuiltOnce<PairPotentialCost> pair_cost_;
  BuiltOnce<RestraintCost> restraint_cost_;
  BuiltOnce<CountCost> count_cost_;
};
