// The cooling schedule (see cooling.h).
#include "refinement/cooling.h"

#include <string>

#include "base/number_format.h"
#include "refinement/simulation.h"

CoolingCounters run_cooling(Simulation& model, int cost_mode) {
  CoolingPlan plan;
  plan.kind = cost_kind_of_option(cost_mode);
  plan.print_cost = cost_mode == 1;
  return run_cooling(model, plan);
}

CoolingCounters run_cooling(Simulation& model, const CoolingPlan& plan) {
  const int n = plan.chain == ChainId::fine ? model.fine_bead_count : model.bead_count;
  const int trials_per_level = plan.trials_per_bead * n;
  const int acceptance_limit = plan.kept_per_bead * n;
  CoolingCounters c;
  double t = model.state.temperature;
  for (c.level = 1; c.level <= plan.max_levels; ++c.level) {
    model.reporter.line("Temperature: " + real_text(t));
    c.trials = 0;
    c.kept = 0;
    while (c.trials < trials_per_level) {
      ++c.trials;
      if (model.simulate_once(plan.kind, plan.chain)) ++c.kept;
      if (c.kept == acceptance_limit) {
        c.exhausted_levels = 0;
        break;
      }
      if (c.trials == trials_per_level) ++c.exhausted_levels;
    }
    c.levels.push_back(CoolingLevel{t, c.trials, c.kept});
    if (plan.print_cost) model.reporter.line("Temperature: " + real_text(t) + "; Cost: " + real_text(model.state.current_cost));
    t = kCoolingFactor * t;
    model.state.temperature = t;
    if (c.exhausted_levels == kExhaustedLevelsToStop) break;
  }
  return c;
}
