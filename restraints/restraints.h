// The restraints of a run: everything built from the contacts and the cost
// settings, once, and then only read. The coarse (or only) chain is scored
// against dense 0/1 contact and delta matrices; the fine chain of a two-stage
// run against its contacts, kept sparse. The costs and the tables they need
// (pair weights, the restraint cost's classes) are built on first use, safely
// from several threads, so that several models can share one Restraints.
#pragma once

#include <memory>

#include "base/built_once.h"
#include "restraints/chain_cost.h"
#include "restraints/chain_id.h"
#include "restraints/contacts_reader.h"
#include "restraints/count_cost.h"
#include "restraints/cost_settings.h"
#include "restraints/matrix.h"
#include "restraints/pair_potential.h"
#include "restraints/pair_potential_cost.h"
#include "restraints/pair_weights.h"
#include "restraints/restraint_cost.h"

class Restraints {
 public:
  // `bead_count` beads on the coarse chain (the matrices' size, as a rule);
  // `fine_bead_count` on the fine chain (0 in a single-stage run), whose
  // delta matrix has the spread `fine_delta_width` (-mu2) where it matters.
  // `coarse_contacts` (with their counts) are kept for the count cost only.
  Restraints(int bead_count, Matrix contact_matrix, Matrix delta_matrix, int fine_bead_count,
             ContactData fine_contacts, double fine_delta_width, const CostSettings& settings,
             ContactData coarse_contacts = ContactData{0, {}});
  ~Restraints();
  Restraints(const Restraints&) = delete;
  Restraints& operator=(const Restraints&) = delete;

  int bead_count() const { return bead_count_; }
  int fine_bead_count() const { return fine_bead_count_; }
  // The beads of a chain.
  int bead_count(ChainId chain) const { return chain == ChainId::fine ? fine_bead_count_ : bead_count_; }
  const CostSettings& settings() const { return settings_; }
  const Matrix& contact_matrix() const { return contact_matrix_; }
  const Matrix& delta_matrix() const { return delta_matrix_; }
  const ContactData& fine_contacts() const { return fine_contacts_; }
  const ContactData& coarse_contacts() const { return coarse_contacts_; }
  double fine_delta_width() const { return fine_delta_width_; }
  const PairPotential& potential() const { return potential_; }

  // The cost of `kind` on a chain. The fine chain has no dense restraint
  // tables: it is scored by the pair potential, or by its sparse count cost.
  const ChainCost& cost(CostKind kind, ChainId chain) const {
    if (chain == ChainId::fine) {
      if (kind == CostKind::counts) return count_cost(chain);
      return pair_cost(chain);
    }
    switch (kind) {
      case CostKind::restraint:
        return restraint_cost();
      case CostKind::counts:
        return count_cost(ChainId::coarse);
      case CostKind::pair_potential:
        break;
    }
    return pair_cost(chain);
  }
  // The pair potential's cost of a chain (also what cost() gives for it).
  const PairPotentialCost& pair_cost(ChainId chain) const {
    const BuiltOnce<PairPotentialCost>& cost = chain == ChainId::fine ? fine_pair_cost_ : coarse_pair_cost_;
    if (const PairPotentialCost* ready = cost.ready()) return *ready;
    return build_pair_cost(chain);
  }
  // The count cost of a chain: with the observed zeros on the coarse chain,
  // the counted pairs and the chain links alone on the fine one (sparse).
  const CountCost& count_cost(ChainId chain) const;
  // How often each pair of a chain counts in the pair potential.
  const PairWeights& weights(ChainId chain) const;

  // Frees the coarse chain's matrices and what was built from them, once no
  // model scores that chain any more (a two-stage run, after the coarse
  // annealing of every model), so that the fine chain can take their memory.
  void release_coarse();

 private:
  const RestraintCost& restraint_cost() const;
  const PairPotentialCost& build_pair_cost(ChainId chain) const;
  void require_coarse() const;

  int bead_count_;
  int fine_bead_count_;
  CostSettings settings_;
  Matrix contact_matrix_;
  Matrix delta_matrix_;
  ContactData fine_contacts_;
  double fine_delta_width_;
  ContactData coarse_contacts_;
  PairPotential potential_;
  bool coarse_released_ = false;
  BuiltOnce<PairWeights> coarse_weights_, fine_weights_;
  BuiltOnce<PairPotentialCost> coarse_pair_cost_, fine_pair_cost_;
  BuiltOnce<RestraintCost> restraint_cost_;
  BuiltOnce<CountCost> coarse_count_cost_, fine_count_cost_;
};
