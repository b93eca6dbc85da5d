// The restraints of a run (see restraints.h).
#include "restraints/restraints.h"

#include "restraints/pair_potential_cost.h"

Restraints::Restraints(int bead_count, int fine_bead_count, ContactData fine_contacts, double fine_delta_width,
                       const CostSettings& settings)
    : bead_count_(bead_count),
      fine_bead_count_(fine_bead_count),
      settings_(settings),
      fine_contacts_(std::move(fine_contacts)),
      fine_delta_width_(fine_delta_width),
      potential_(settings.delta0) {}

Restraints::~Restraints() = default;

const PairWeights& Restraints::fine_weights() const {
  return fine_weights_.get([&] {
    return std::make_unique<PairWeights>(
        PairWeights::from_contacts(fine_contacts_, fine_delta_width_, settings_.theta1));
  });
}

const PairPotentialCost& Restraints::build_fine_pair_cost() const {
  return fine_pair_cost_.get([&] { return std::make_unique<PairPotentialCost>(potential_, fine_weights()); });
}

CountCostSettings Restraints::fine_count_settings() const {
  CountCostSettings s{settings_.alpha, settings_.w0, settings_.delta0, false};
  s.nucleus = settings_.nucleus;
  return s;
}

const CountCost& Restraints::fine_count_cost() const {
  return fine_count_cost_.get([&] { return std::make_unique<CountCost>(fine_contacts_, fine_count_settings()); });
}

ModelRestraints make_restraints(int bead_count, Matrix contact_matrix, Matrix delta_matrix, int fine_bead_count,
                                ContactData fine_contacts, double fine_delta_width, const CostSettings& settings,
                                ContactData coarse_contacts, ContactData first_contacts) {
  std::shared_ptr<const CoarseRestraints> first;
  if (first_contacts.bead_count > 0)
    first = std::make_shared<const CoarseRestraints>(Matrix(), Matrix(), std::move(first_contacts), settings);
  return ModelRestraints{
      std::make_shared<const Restraints>(bead_count, fine_bead_count, std::move(fine_contacts), fine_delta_width,
                                         settings),
      std::make_shared<const CoarseRestraints>(std::move(contact_matrix), std::move(delta_matrix),
                                               std::move(coarse_contacts), settings),
      std::move(first)};
}
