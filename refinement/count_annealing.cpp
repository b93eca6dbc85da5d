// The count cost's annealing plan (see count_annealing.h).
#include "refinement/count_annealing.h"

#include <algorithm>
#include <cmath>
#include <vector>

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

double median_link(const Double_list& chain) {
  std::vector<double> links;
  links.reserve(static_cast<std::size_t>(chain.size > 1 ? chain.size - 1 : 0));
  for (int i = 0; i + 1 < chain.size; ++i) {
    const node& a = chain.at(i);
    const node& b = chain.at(i + 1);
    const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    links.push_back(std::sqrt((dx * dx + dy * dy) + dz * dz));
  }
  if (links.empty()) return 0.0;
  const std::size_t half = links.size() / 2;
  std::nth_element(links.begin(), links.begin() + static_cast<std::ptrdiff_t>(half), links.end());
  if (links.size() % 2 == 1) return links[half];
  return 0.5 * (links[half] + *std::max_element(links.begin(), links.begin() + static_cast<std::ptrdiff_t>(half)));
}
