// The cooling schedule (see cooling.h).
#include "refinement/cooling.h"

#include <string>

#include "base/interrupt.h"
#include "base/number_format.h"
#include "refinement/simulation.h"

// Runs trial moves level by level, lowering the temperature after each, until the chain hardly
// changes or a bound is met. The cost mode is first turned into a plan; the second form then does
// the work, calling simulate_once on the plan's chain and passing each new temperature on through
// the model's state.
CoolingCounters run_cooling(Simulation& model, int cost_mode) {
  CoolingPlan plan;
  plan.kind = cost_kind_of_option(cost_mode);
  plan.print_cost = cost_mode == 1;
  return run_cooling(model, plan);
}

CoolingCounters run_cooling(Simulation& model, const CoolingPlan& plan) {
  const int n = model.beads(plan.chain);
  const int trials_per_level = plan.trials_per_bead * n;
  const int acceptance_limit = plan.kept_per_bead * n;
  CoolingCounters c;
  double t = model.state.temperature;
  int levels_at_lowest = 0;
  for (c.level = 1;; ++c.level) {
    model.reporter.line("Temperature: " + real_text(t));
    c.trials = 0;
    c.kept = 0;
    while (c.trials < trials_per_level) {
      if ((c.trials & 1023) == 0 && stop_requested()) {
        c.interrupted = true;
        return c;
      }
      ++c.trials;
      const long long neutral = model.state.counters.neutral;
      if (model.simulate_once(plan.kind, plan.chain) &&
          (plan.neutral_moves_kept || model.state.counters.neutral == neutral))
        ++c.kept;
      if (c.kept == acceptance_limit) {
        c.exhausted_levels = 0;
        break;
      }
      if (c.trials == trials_per_level) ++c.exhausted_levels;
    }
    c.levels.push_back(CoolingLevel{t, c.trials, c.kept});
    if (plan.print_cost) model.reporter.line("Temperature: " + real_text(t) + "; Cost: " + real_text(model.state.current_cost));
    const double lowered = kCoolingFactor * t;
    if (lowered == t) ++levels_at_lowest;
    t = lowered;
    model.state.temperature = t;
    if (c.exhausted_levels == plan.exhausted_to_stop) break;
    if (levels_at_lowest == kLevelsAtLowestTemperature) {
      std::string line = "Cooling ended: ";
      append_int(line, kLevelsAtLowestTemperature);
      model.reporter.line(line + " levels at the temperature " + real_text(t) +
                          ", which cannot be lowered any further");
      break;
    }
    if (c.level == plan.max_levels) {
      // A plan's own shorter bound ends it silently; the bound of every
      // cooling says so.
      if (plan.max_levels == kMaxLevels) {
        std::string line = "Cooling ended after ";
        append_int(line, kMaxLevels);
        model.reporter.line(line + " levels");
      }
      break;
    }
  }
  return c;
}
