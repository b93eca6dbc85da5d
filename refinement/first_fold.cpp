// A genome's first fold (see first_fold.h).
#include "refinement/first_fold.h"

#include <memory>

#include "base/interrupt.h"
#include "base/invariant.h"
#include "refinement/genome_expansion.h"
#include "refinement/simulation.h"

namespace {

class QuietReporter final : public Reporter {
 public:
  void line(std::string_view) override {}
  void text(std::string_view) override {}
  void flush() override {}
};

}  // namespace

bool folds_first(const ContactData& first) {
  return !first.chains.empty() &&
         first.bead_count >= kFirstFoldBeadsPerChromosome * static_cast<long long>(first.chains.size());
}

void first_fold(Simulation& model, const CoolingPlan& plan, double temperature, double link_limit) {
  CHROMANNEAL_ASSERT(model.first != nullptr && model.coarse != nullptr, "a first fold without its counts");
  const std::shared_ptr<const CoarseRestraints> counts = std::move(model.first);
  const int beads = counts->counts().bead_count;
  ModelSettings settings = model.settings;
  settings.lattice_size = 5 * beads;
  settings.temperature = temperature;
  settings.d1 = link_limit;
  QuietReporter quiet;
  const auto shared =
      std::make_shared<const Restraints>(beads, 0, ContactData{0, {}}, 0.0, model.restraints->settings());
  std::unique_ptr<Simulation> best;
  double best_total = 0.0;
  for (int t = 0; t < kFirstFoldTries; ++t) {
    auto fold = std::make_unique<Simulation>(ModelRestraints{shared, counts, nullptr}, settings,
                                             model.state.rng.draw(), quiet);
    while (!fold->grow(ChainId::coarse)) {
    }
    fold->cool(plan);
    const double total = fold->count_cost(ChainId::coarse).total(fold->state.chain, beads);
    if (best == nullptr || total < best_total) {
      best = std::move(fold);
      best_total = total;
    }
    if (stop_requested()) break;
  }
  GenomeChains from;
  from.starts = best->state.chain.chain_starts();
  expand_genome(best->state.chain, from, model.coarse->counts().chains, model.bead_count, model.state.chain);
}
