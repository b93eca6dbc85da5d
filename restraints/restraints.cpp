// The restraints of a run (see restraints.h).
#include "restraints/restraints.h"

#include "base/invariant.h"
#include "restraints/pair_potential_cost.h"
#include "restraints/restraint_cost.h"

Restraints::Restraints(int bead_count, Matrix contact_matrix, Matrix delta_matrix, int fine_bead_count,
                       ContactData fine_contacts, double fine_delta_width, const CostSettings& settings,
                       ContactData coarse_contacts)
    : bead_count_(bead_count),
      fine_bead_count_(fine_bead_count),
      settings_(settings),
      contact_matrix_(std::move(contact_matrix)),
      delta_matrix_(std::move(delta_matrix)),
      fine_contacts_(std::move(fine_contacts)),
      fine_delta_width_(fine_delta_width),
      coarse_contacts_(std::move(coarse_contacts)),
      potential_(settings.delta0) {}

Restraints::~Restraints() = default;

// Called before anything is built from the coarse matrices or contacts, which are empty after
// release_coarse(): a cost made from them then would cover no beads.
void Restraints::require_coarse() const {
  CHROMANNEAL_ASSERT(!coarse_released_, "the coarse chain was scored after its restraints were released");
}

const PairWeights& Restraints::weights(ChainId chain) const {
  if (chain == ChainId::fine) {
    // The builder runs on first use only; later calls return the kept object, so the contacts and
    // settings it reads must not change in between.
    return fine_weights_.get([&] {
      return std::make_unique<PairWeights>(
          PairWeights::from_contacts(fine_contacts_, fine_delta_width_, settings_.theta1));
    });
  }
  require_coarse();
  return coarse_weights_.get([&] {
    return std::make_unique<PairWeights>(
        PairWeights::from_matrices(contact_matrix_, delta_matrix_, settings_.theta1));
  });
}

// The slower path of pair_cost(), taken when no finished cost is ready. Building the cost asks for
// the chain's weights, which may be built inside this call; weights() must therefore never ask for
// the pair cost in turn.
const PairPotentialCost& Restraints::build_pair_cost(ChainId chain) const {
  const BuiltOnce<PairPotentialCost>& cost = chain == ChainId::fine ? fine_pair_cost_ : coarse_pair_cost_;
  return cost.get([&] { return std::make_unique<PairPotentialCost>(potential_, weights(chain)); });
}

const RestraintCost& Restraints::restraint_cost() const {
  require_coarse();
  return restraint_cost_.get(
      [&] { return std::make_unique<RestraintCost>(contact_matrix_, delta_matrix_, settings_); });
}

const CountCost& Restraints::count_cost(ChainId chain) const {
  // The last field is true for the coarse chain alone, which also scores its observed zeros.
  CountCostSettings s{settings_.alpha, settings_.w0, settings_.delta0, chain == ChainId::coarse};
  if (chain == ChainId::fine) {
    return fine_count_cost_.get([&] { return std::make_unique<CountCost>(fine_contacts_, s); });
  }
  require_coarse();
  return coarse_count_cost_.get([&] { return std::make_unique<CountCost>(coarse_contacts_, s); });
}

// References handed out earlier for the coarse costs, weights or matrices must no longer be in
// use. The fine chain's data stay untouched.
void Restraints::release_coarse() {
  // Swapping with a temporary hands over the storage, which is freed at the end of the statement.
  Matrix().swap(contact_matrix_);
  Matrix().swap(delta_matrix_);
  // The cost goes before the weights it was built from.
  coarse_pair_cost_.reset();
  coarse_weights_.reset();
  restraint_cost_.reset();
  coarse_count_cost_.reset();
  coarse_contacts_ = ContactData{0, {}};
  // From here on require_coarse() rejects requests that would build from the emptied data.
  coarse_released_ = true;
}
