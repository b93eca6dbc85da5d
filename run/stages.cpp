// The work of each stage of a model's run (see stage.h).
#include <string>

#include "base/interrupt.h"
#include "base/run_size.h"
#include "refinement/count_annealing.h"
#include "run/stage.h"

namespace {

CountAnnealing fine_count_annealing(const Simulation& model, double temperature, double d1) {
  return count_annealing(model.count_cost(ChainId::fine), temperature, d1, ChainId::fine);
}

double start_temperature(const Stage& stage, const Simulation& model) {
  switch (stage.temperature.kind) {
    case TemperatureRule::Kind::fixed:
      return stage.temperature.value;
    case TemperatureRule::Kind::count_scaled:
      return count_annealing(model.count_cost(stage.chain), stage.temperature.value, stage.d1, stage.chain)
          .start_temperature;
    case TemperatureRule::Kind::kept:
      break;
  }
  return model.temperature();
}

void add_levels(const Stage& stage, const CoolingCounters& cooling, StageRecord& record) {
  if (stage.reported_levels) record.levels.insert(record.levels.end(), cooling.levels.begin(), cooling.levels.end());
}

}  // namespace

void run_stage(const Stage& stage, Simulation& model, StageRecord& record) {
  model.set_temperature(start_temperature(stage, model));
  // A stop during a genome's first folds ends them: the best fold so far is
  // expanded, and the cooling after it stops at once. That holds from before
  // the folds are announced, so a signal that follows their line is never
  // taken as one before the annealing.
  if (stage.kind == StageKind::first_fold) defer_interrupts();
  for (const std::string& line : stage.lines) model.reporter.line(line);
  // The coarse chain is only read once the fine chain moves: the fine chain
  // takes the memory of its restraints (without new pages from the system).
  if (stage.chain == ChainId::fine) model.release_coarse_restraints();
  switch (stage.kind) {
    case StageKind::initialize:
      while (!model.grow(ChainId::coarse)) {
      }
      // From here a signal stops the run after its current move, with the
      // structure of that moment written.
      defer_interrupts();
      return;
    case StageKind::first_fold:
      model.first_fold(stage.cooling, stage.first_temperature, stage.d1, stage.threads);
      return;
    case StageKind::anneal:
      add_levels(stage, model.cool(stage.cooling), record);
      record.reported_cost = model.state.current_cost;
      return;
    case StageKind::expand:
      record_run_size(model.fine_bead_count, stage.resolution);
      model.expand_list(stage.resolution);
      return;
    case StageKind::expand_genome:
      record_run_size(model.fine_bead_count, stage.resolution);
      model.expand_genome_chain();
      return;
    case StageKind::grow_afresh:
      record_run_size(model.fine_bead_count, stage.resolution);
      while (!model.grow(ChainId::fine)) {
      }
      return;
    case StageKind::count_anneal: {
      // The fine chain follows its own counts with the same cooling and
      // contact distance.
      CountAnnealing plan = fine_count_annealing(model, stage.temperature.value, stage.d1);
      if (stage.trials_per_bead > 0) plan.cooling.trials_per_bead = stage.trials_per_bead;
      if (stage.kept_per_bead > 0) plan.cooling.kept_per_bead = stage.kept_per_bead;
      plan.cooling.neutral_moves_kept = stage.cooling.neutral_moves_kept;
      model.set_fine_link_limit(plan.link_limit);
      add_levels(stage, model.cool(plan.cooling), record);
      return;
    }
    case StageKind::fine_tune: {
      const long long moves = static_cast<long long>(model.fine_bead_count) * stage.moves_per_bead;
      if (moves > 0) model.fine_tune(moves);
      return;
    }
    case StageKind::count_levels: {
      const CoolingCounters cooling = fit_count_pyramid(model, stage.levels);
      add_levels(stage, cooling, record);
      record.reported_cost = model.state.current_cost;
      return;
    }
    case StageKind::settle: {
      CoolingPlan plan = fine_count_annealing(model, stage.temperature.value, stage.d1).cooling;
      plan.max_levels = 1;
      model.state.current_cost = model.count_cost(ChainId::fine).total(model.state.fine_chain, model.fine_bead_count);
      add_levels(stage, model.cool(plan), record);
      return;
    }
  }
}
