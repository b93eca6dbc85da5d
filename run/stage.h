// One stage of a model's run: what it does to which chain, at what
// temperature, with which progress lines, and what a stop during it is
// called. A run's stages are listed once in its plan (run/run_plan.h) and
// run in order by the driver (run/driver.cpp).
//
// A new stage: a StageKind value, its work in run/stages.cpp (a case of
// run_stage), and its place in make_plan.
#pragma once

#include <string>
#include <vector>

#include "refinement/cooling.h"
#include "refinement/count_pyramid.h"
#include "refinement/simulation.h"
#include "restraints/chain_id.h"

enum class StageKind {
  initialize,    // grow the coarse chain as a random walk (retried until it succeeds)
  first_fold,    // a genome's coarse chains expanded from a fold of its coarser counts
  anneal,        // cool the coarse chain by the stage's cooling plan
  expand,        // expand the annealed coarse chain into the fine chain
  expand_genome, // expand a genome's annealed coarse chains into its fine chains
  grow_afresh,   // grow the fine chain afresh as a random walk
  count_anneal,  // cool the fine chain on its counts
  fine_tune,     // a fixed number of pair-potential trials of the fine chain
  settle,        // one count level of the fine chain after its fine-tuning
  count_levels,  // grow and fold a chain on its counts in levels (refinement/count_pyramid.h)
};

// How a stage sets the temperature before its work.
struct TemperatureRule {
  enum class Kind {
    kept,         // the model's temperature as it stands
    fixed,        // `value`
    count_scaled  // `value` in units of the stage chain's count cost row weight (count_annealing)
  };
  Kind kind = Kind::kept;
  double value = 0.0;
};

struct Stage {
  StageKind kind;
  ChainId chain;                     // the chain it moves: the structure of the moment after it
  TemperatureRule temperature;
  std::vector<std::string> lines;    // its progress lines, before its work
  std::string stopped_during;        // the stop line's words for it ("the cooling"); empty: no stop check after it
  bool reported_levels = false;      // its cooling levels join the report's
  CoolingPlan cooling{};             // anneal, first_fold: its cooling; count_anneal: whether neutral moves count
  double first_temperature = 0.0;    // first_fold: the start temperature of the coarser fold
  double resolution = 0.0;           // expand: the fine chain's resolution (Mb)
  double d1 = 0.0;                   // count_anneal, settle: -d1, for the count cost's link limit; first_fold: the link limit
  int threads = 1;                   // first_fold: the threads its folds share
  long long moves_per_bead = 0;      // fine_tune: trials per fine bead (-times)
  int trials_per_bead = 0, kept_per_bead = 0;  // count_anneal: a level's trials and kept moves per bead, where above 0
  CountPyramidPlan levels{};         // count_levels: its levels and their cooling
};

// What a model's stages leave for its report: the cost reported (the
// annealing's) and the cooling levels reported.
struct StageRecord {
  double reported_cost = 0.0;
  std::vector<CoolingLevel> levels;
};

// Runs `stage` on `model`: its temperature rule, its lines, its work.
void run_stage(const Stage& stage, Simulation& model, StageRecord& record);
