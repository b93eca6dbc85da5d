// The coarse chain's restraints (see coarse_restraints.h).
#include "restraints/coarse_restraints.h"

#include "base/invariant.h"

CoarseRestraints::CoarseRestraints(Matrix contact_matrix, Matrix delta_matrix, ContactData counts,
                                   const CostSettings& settings)
    : settings_(settings),
      contact_matrix_(std::move(contact_matrix)),
      delta_matrix_(std::move(delta_matrix)),
      counts_(std::move(counts)),
      potential_(settings.delta0) {}

const PairWeights& CoarseRestraints::weights() const {
  return weights_.get([&] {
    CHROMANNEAL_ASSERT(!contact_matrix_.empty(), "the coarse pair weights of a run without its contact matrix");
    return std::make_unique<PairWeights>(PairWeights::from_matrices(contact_matrix_, delta_matrix_, settings_.theta1));
  });
}

const PairPotentialCost& CoarseRestraints::build_pair_cost() const {
  return pair_cost_.get([&] { return std::make_unique<PairPotentialCost>(potential_, weights()); });
}

const RestraintCost& CoarseRestraints::restraint_cost() const {
  return restraint_cost_.get([&] {
    CHROMANNEAL_ASSERT(!contact_matrix_.empty(), "the coarse restraint cost of a run without its contact matrix");
    return std::make_unique<RestraintCost>(contact_matrix_, delta_matrix_, settings_);
  });
}

CountCostSettings CoarseRestraints::count_settings() const {
  CountCostSettings s{settings_.alpha, settings_.w0, settings_.delta0, true};
  s.nucleus = settings_.nucleus;
  return s;
}

const CountCost& CoarseRestraints::count_cost() const {
  return count_cost_.get([&] { return std::make_unique<CountCost>(counts_, count_settings()); });
}
