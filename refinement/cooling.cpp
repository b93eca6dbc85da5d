// The cooling schedule (see cooling.h).
#include "refinement/cooling.h"

#include <string>

#include "base/number_format.h"
#include "refinement/simulation.h"

CoolingCounters run_cooling(Simulation& model, int cost_mode) {
  const int n = model.bead_count;
  const int trials_per_level = kTrialsPerBead * n;
  const int acceptance_limit = kKeptPerBead * n;
  CoolingCounters c;
  double t = model.state.temperature;
  for (c.level = 1; c.level <= kMaxLevels; ++c.level) {
    model.reporter.line("Temperature: " + real_text(t));
    c.trials = 0;
    c.kept = 0;
    while (c.trials < trials_per_level) {
      ++c.trials;
      if (model.simulate_once(cost_mode, 0)) ++c.kept;
      if (c.kept == acceptance_limit) {
        c.exhausted_levels = 0;
        break;
      }
      if (c.trials == trials_per_level) ++c.exhausted_levels;
    }
    c.levels.push_back(CoolingLevel{t, c.trials, c.kept});
    if (cost_mode == 1) model.reporter.line("Temperature: " + real_text(t) + "; Cost: " + real_text(model.state.current_cost));
    t = kCoolingFactor * t;
    model.state.temperature = t;
    if (c.exhausted_levels == kExhaustedLevelsToStop) break;
  }
  return c;
}
