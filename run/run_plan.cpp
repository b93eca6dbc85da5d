// The plan of a run (see run_plan.h).
#include "run/run_plan.h"

#include "base/number_format.h"
#include "refinement/count_pyramid.h"
#include "refinement/count_annealing.h"
#include "refinement/first_fold.h"
#include "run/ensemble.h"
#include "run/run_inputs.h"

namespace {

Stage stage(StageKind kind, ChainId chain, std::vector<std::string> lines, std::string stopped_during) {
  Stage s{kind, chain, {}, std::move(lines), std::move(stopped_during)};
  return s;
}

// A genome's first fold, at kGenomeFirstResolution: kFirstFoldTries folds,
// each grown and annealed on its counts as a coarse chain of a genome is,
// from -t in units of its counted pairs' row weight, with levels of
// kFirstFoldTrialsPerBead trials (on the single cell at 100 kb, 20 trials:
// 4 models' 1 Mb folds 0.36 x Rg apart, 100: 0.12, 400: 0.08, at 0.5, 0.6
// and 1.5 s a fold).
Stage first_fold_stage(const Settings& settings, const CoarseRestraints& first) {
  std::string folded = "A structure at " + real_text(kGenomeFirstResolution) + " Mb resolution is folded ";
  append_int(folded, kFirstFoldTries);
  folded += " times; the beads of the fold of least cost are expanded for the 1 Mb structure.";
  Stage fold = stage(StageKind::first_fold, ChainId::coarse, {"Initialization of the 3D structure started.", folded},
                     "the folds at " + real_text(kGenomeFirstResolution) + " Mb (the 1 Mb structure expanded from the best)");
  const CountAnnealing counts = count_annealing(first.count_cost(), settings.temperature, settings.d1);
  fold.cooling = counts.cooling;
  fold.cooling.print_cost = false;
  fold.cooling.trials_per_bead = kFirstFoldTrialsPerBead;
  fold.cooling.kept_per_bead = kGenomeKeptPerBead;
  fold.cooling.neutral_moves_kept = false;
  fold.first_temperature = settings.temperature * first.count_cost().pair_row_weight();
  fold.d1 = counts.link_limit;
  fold.threads = threads_per_model(settings);
  return fold;
}

// The first stages of every run: the coarse chain grown and annealed (on
// the count cost with -counts 1), at the start temperature the model is
// made with.
void add_annealing(const Settings& settings, const ModelRestraints& restraints, RunPlan& plan,
                   const std::string& stopped_during) {
  plan.model = settings.model_settings(restraints.shared->bead_count());
  plan.model.count_expansion = settings.counts == 1;
  Stage anneal = stage(StageKind::anneal, ChainId::coarse, {"Cooling started."}, stopped_during);
  anneal.reported_levels = true;
  anneal.cooling.kind = cost_kind_of_option(settings.cost);
  anneal.cooling.print_cost = settings.cost == 1;
  if (settings.counts == 1) {
    const CountAnnealing counts = count_annealing(restraints.coarse->count_cost(), settings.temperature, settings.d1);
    plan.model.temperature = counts.start_temperature;
    plan.model.d1 = counts.link_limit;
    anneal.cooling = counts.cooling;
    // Levels of a fifth of the trials, ended by the same share of kept
    // moves, as a genome's: on the sample at 500 kb 0.13 s instead of 0.60 s,
    // its Spearman and stratified AUC within the seeds' spread, the recovery
    // of known chains within 0.006 in every mean.
    anneal.cooling.trials_per_bead = kGenomeTrialsPerBead;
    anneal.cooling.kept_per_bead = kGenomeKeptPerBead;
    if (names_genome(settings.chrom)) {
      // A genome's sparse zeros between chromosomes outweigh its counts in
      // every row, yet few are near a bead: it starts from the scale of its
      // counted pairs.
      plan.model.temperature = settings.temperature * restraints.coarse->count_cost().pair_row_weight();
      anneal.cooling.neutral_moves_kept = false;
    }
  }
  if (restraints.first != nullptr) {
    // A genome's coarse chains from the fold of its coarser counts, which
    // the annealing then relaxes on the coarse counts from the fine-tuning
    // temperature in the cost's units, as a fine chain expanded: the
    // coarser fold places the chromosomes, where sparse counts leave a fold
    // from a random walk at 1 Mb loose (see first_fold_stage).
    plan.stages.push_back(first_fold_stage(settings, *restraints.first));
    anneal.temperature = {TemperatureRule::Kind::count_scaled, settings.fine_temperature};
    anneal.d1 = settings.d1;
  } else {
    plan.stages.push_back(stage(StageKind::initialize, ChainId::coarse, {"Initialization of the 3D structure started."}, {}));
  }
  plan.stages.push_back(anneal);
}

// The stages after the coarse annealing of a two-stage run: the fine chain
// expanded (or, with the count cost, grown afresh when the coarse chain
// cannot shape it or it is short), annealed on its counts with -counts 1,
// and fine-tuned (not an expanded count fit) and, when grown afresh, settled
// on its counts again.
void add_fine_stages(const Settings& settings, const RunShape& shape, RunPlan& plan) {
  const bool counts = settings.counts == 1;
  const bool fresh = counts && grows_fine_chain_afresh(shape.beads, shape.fine_beads);
  Stage fine = fresh ? stage(StageKind::grow_afresh, ChainId::fine,
                             {"A structure at 500 kb resolution has been generated. The high-resolution structure "
                              "grows afresh on its counts."},
                             "the growth of the high-resolution chain")
                     : stage(StageKind::expand, ChainId::fine,
                             {"A structure at 500 kb resolution has been generated. Expanding the beads for a "
                              "high-resolution structure."},
                             "the expansion");
  fine.resolution = settings.resolution;
  plan.stages.push_back(fine);
  const bool report_levels = shape.fine_beads <= kReportedFineBeads;
  if (counts) {
    // From the expanded fold at the fine-tuning temperature in the cost's
    // units (the fold is already near), or from a fresh chain at -t, as a
    // single-stage run.
    Stage anneal = stage(StageKind::count_anneal, ChainId::fine,
                         {"Annealing the high-resolution structure on its counts."},
                         "the annealing of the high-resolution structure");
    anneal.temperature = {TemperatureRule::Kind::count_scaled, fresh ? settings.temperature : settings.fine_temperature};
    anneal.d1 = settings.d1;
    anneal.reported_levels = report_levels;
    if (!fresh) {
      // The expanded fold relaxes by the number of its trials, whatever the
      // temperature: short levels as the coarse chain's (on the sample at
      // 10 kb 1.2 s instead of 2.3 s, the fit's cost 2 times higher, its
      // stratified AUC 0.984 instead of 0.988). A fresh chain anneals as
      // before: short levels there left yeast chromosomes up to 0.010 below
      // the optimum's Sp3 instead of 0.003.
      anneal.trials_per_bead = kGenomeTrialsPerBead;
      anneal.kept_per_bead = kGenomeKeptPerBead;
    }
    plan.stages.push_back(anneal);
    // The pair potential's fine-tuning would pull an expanded count fit off
    // its counts (sample at 100 kb: the fine chain's Spearman 0.38 without
    // it, 0.22 with it, its count cost 9 times higher, 0.09 s of 0.27 s): the
    // count annealing is that chain's fine-tuning.
    if (!fresh) return;
  }
  Stage tune = stage(StageKind::fine_tune, ChainId::fine,
                     {"Fine-tuning started.", "Temperature:" + real_text(settings.fine_temperature)}, "the fine-tuning");
  tune.temperature = {TemperatureRule::Kind::fixed, settings.fine_temperature};
  tune.moves_per_bead = settings.times;
  plan.stages.push_back(tune);
  if (fresh) {
    // The pair potential moves beads off their wish distances (about 0.007
    // of Sp3 on yeast at 10 kb); one level of the count cost at the
    // fine-tuning temperature, in its units, settles them on the counts
    // again.
    Stage settle = stage(StageKind::settle, ChainId::fine, {}, "the fine-tuning");
    settle.temperature = {TemperatureRule::Kind::count_scaled, settings.fine_temperature};
    settle.d1 = settings.d1;
    settle.reported_levels = report_levels;
    plan.stages.push_back(settle);
  }
}

// A count run's chain of many beads (the only chain, or the 500 kb one): its
// initialisation and annealing become a fit in levels, from its counts summed
// 4 x 4, the summed chain grown and annealed from -t, the chain itself
// annealed from the expanded fold at -t2 in its cost's units, in levels as
// short.
void fold_in_levels(const Settings& settings, int beads, RunPlan& plan) {
  const std::vector<int> factors = count_level_factors(beads);
  if (factors.size() < 2 || names_genome(settings.chrom)) return;
  Stage levels = stage(StageKind::count_levels, ChainId::coarse,
                       {"Initialization of the 3D structure started."}, plan.stages.back().stopped_during);
  levels.reported_levels = true;
  levels.levels.chain = ChainId::coarse;
  levels.levels.factors = factors;
  levels.levels.temperature = settings.temperature;
  levels.levels.level_temperature = settings.fine_temperature;
  levels.levels.d1 = settings.d1;
  levels.levels.trials_per_bead = kGenomeTrialsPerBead;
  levels.levels.kept_per_bead = kGenomeKeptPerBead;
  levels.levels.cooling_line = "Cooling started.";
  plan.stages = {levels};
}

}  // namespace

// A genome below 1 Mb: its chains annealed at 1 Mb, expanded, and annealed
// on the fine counts from the expanded fold, at the fine-tuning temperature
// in the cost's units.
void add_genome_fine_stages(const Settings& settings, RunPlan& plan) {
  Stage expand = stage(StageKind::expand_genome, ChainId::fine,
                       {"A structure at 1 Mb resolution has been generated. Expanding each chromosome's beads for a "
                        "high-resolution structure."},
                       "the expansion");
  expand.resolution = settings.resolution;
  plan.stages.push_back(expand);
  Stage anneal = stage(StageKind::count_anneal, ChainId::fine, {"Annealing the high-resolution structure on its counts."},
                       "the annealing of the high-resolution structure");
  anneal.temperature = {TemperatureRule::Kind::count_scaled, settings.fine_temperature};
  anneal.d1 = settings.d1;
  anneal.reported_levels = true;
  anneal.trials_per_bead = kGenomeTrialsPerBead;
  anneal.kept_per_bead = kGenomeKeptPerBead;
  anneal.cooling.neutral_moves_kept = false;
  plan.stages.push_back(anneal);
}

RunPlan make_plan(const Settings& settings, const RunShape& shape, const ModelRestraints& restraints) {
  RunPlan plan;
  plan.count_run = settings.counts == 1;
  if (expands_genome(settings)) {
    add_annealing(settings, restraints, plan, "the cooling (the 1 Mb structure)");
    add_genome_fine_stages(settings, plan);
    plan.layout = StructureLayout::genome_list;
    plan.line_before_structure = "High-resolution structure has been successfully generated.";
    plan.report_fine_chain = true;
    plan.report_fine_count_cost = true;
    return plan;
  }
  if (shape.fine_beads == 0) {
    add_annealing(settings, restraints, plan, "the cooling");
    if (settings.counts == 1) fold_in_levels(settings, shape.beads, plan);
    plan.layout = settings.resolution < kCoarseResolution ? StructureLayout::fine_layout
                                                          : StructureLayout::coordinate_list;
    if (names_genome(settings.chrom)) plan.layout = StructureLayout::genome_list;
    plan.line_after_structure = real_text(settings.resolution * 1000) + " kb structure has been generated";
    return plan;
  }
  add_annealing(settings, restraints, plan, "the cooling (the 500 kb structure)");
  if (settings.counts == 1) fold_in_levels(settings, shape.beads, plan);
  add_fine_stages(settings, shape, plan);
  plan.layout = StructureLayout::fine_layout;
  plan.line_before_structure = "Fine-tuning is done. High-resolution structure has been successfully generated.";
  if (settings.counts == 1 && !grows_fine_chain_afresh(shape.beads, shape.fine_beads))
    plan.line_before_structure = "High-resolution structure has been successfully generated.";
  plan.report_fine_chain = shape.fine_beads <= kReportedFineBeads;
  plan.report_fine_count_cost = settings.counts == 1;
  return plan;
}
