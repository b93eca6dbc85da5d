// The restraints of a run: everything built from the contacts and the cost
// settings, once, and then only read. The coarse (or only) chain is scored
// against dense 0/1 contact and delta matrices, held in CoarseRestraints
// (coarse_restraints.h) by the models that still score that chain; the fine
// chain of a two-stage run against its contacts, kept sparse, here, for the
// whole run. The costs and the tables they need are built on first use,
// safely from several threads, so that several models can share them.
#pragma once

#include <memory>

#include "base/built_once.h"
#include "restraints/chain_cost.h"
#include "restraints/chain_id.h"
#include "restraints/coarse_restraints.h"
#include "restraints/contacts_reader.h"
#include "restraints/count_cost.h"
#include "restraints/cost_settings.h"
#include "restraints/matrix.h"
#include "restraints/pair_potential.h"
#include "restraints/pair_potential_cost.h"
#include "restraints/pair_weights.h"

class Restraints {
 public:
  // `bead_count` beads on the coarse chain; `fine_bead_count` on the fine
  // chain (0 in a single-stage run), whose delta matrix has the spread
  // `fine_delta_width` (-mu2) where it matters.
  Restraints(int bead_count, int fine_bead_count, ContactData fine_contacts, double fine_delta_width,
             const CostSettings& settings);
  ~Restraints();
  Restraints(const Restraints&) = delete;
  Restraints& operator=(const Restraints&) = delete;

  int bead_count() const { return bead_count_; }
  int fine_bead_count() const { return fine_bead_count_; }
  // The beads of a chain.
  int bead_count(ChainId chain) const { return chain == ChainId::fine ? fine_bead_count_ : bead_count_; }
  const CostSettings& settings() const { return settings_; }
  const ContactData& fine_contacts() const { return fine_contacts_; }
  double fine_delta_width() const { return fine_delta_width_; }
  const PairPotential& potential() const { return potential_; }

  // The cost of `kind` on the fine chain, which has no dense restraint
  // tables: its sparse count cost, or else the pair potential.
  const ChainCost& fine_cost(CostKind kind) const {
    if (kind == CostKind::counts) return fine_count_cost();
    return fine_pair_cost();
  }
  const PairPotentialCost& fine_pair_cost() const {
    if (const PairPotentialCost* ready = fine_pair_cost_.ready()) return *ready;
    return build_fine_pair_cost();
  }
  // The count cost of the fine chain: the counted pairs and the chain links
  // alone (sparse).
  const CountCost& fine_count_cost() const;
  CountCostSettings fine_count_settings() const;  // what it is built with
  // How often each pair of the fine chain counts in the pair potential.
  const PairWeights& fine_weights() const;

 private:
  const PairPotentialCost& build_fine_pair_cost() const;

  int bead_count_;
  int fine_bead_count_;
  CostSettings settings_;
  ContactData fine_contacts_;
  double fine_delta_width_;
  PairPotential potential_;
  BuiltOnce<PairWeights> fine_weights_;
  BuiltOnce<PairPotentialCost> fine_pair_cost_;
  BuiltOnce<CountCost> fine_count_cost_;
};

// The restraints a model is made with: those shared for the whole run, and
// its hold on the coarse chain's (dropped once its coarse chain is annealed;
// see Simulation::release_coarse_restraints).
struct ModelRestraints {
  std::shared_ptr<const Restraints> shared;
  std::shared_ptr<const CoarseRestraints> coarse;
  // A genome's counts at a resolution coarser still, folded first and
  // expanded into the coarse chain (null where the coarse chain grows as a
  // walk); held until that fold is made.
  std::shared_ptr<const CoarseRestraints> first;
};

// Builds both from the matrices of the coarse chain (`bead_count` beads; the
// matrices' size, as a rule), its counts (kept for the count cost and the
// report only) and the fine contacts.
ModelRestraints make_restraints(int bead_count, Matrix contact_matrix, Matrix delta_matrix, int fine_bead_count,
                                ContactData fine_contacts, double fine_delta_width, const CostSettings& settings,
                                ContactData coarse_contacts = ContactData{0, {}},
                                ContactData first_contacts = ContactData{0, {}});
