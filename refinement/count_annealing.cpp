// The count cost's annealing plan (see count_annealing.h).
#include "refinement/count_annealing.h"

#include <algorithm>

namespace {

constexpr int kCountTrialsPerBead = 100;  // trials per level and bead
constexpr int kCountKeptPerBead = 10;     // kept moves that end a level early, per bead

}  // namespace

CountAnnealing count_annealing(const CountCost& cost, double temperature, double d1, ChainId chain) {
  CountAnnealing plan;
  plan.start_temperature = temperature * cost.row_weight();
  plan.link_limit = std::max(d1, 2.0 * cost.longest_link_wish());
  plan.cooling.kind = CostKind::counts;
  plan.cooling.chain = chain;
  plan.cooling.print_cost = true;
  plan.cooling.trials_per_bead = kCountTrialsPerBead;
  plan.cooling.kept_per_bead = kCountKeptPerBead;
  return plan;
}

