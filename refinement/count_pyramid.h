// A count fit in levels: a long chain is folded first as a short one on its
// counts summed k x k (restraints/count_levels.h), then expanded a few times
// a step, each level annealed briefly from the expanded fold, starting cool,
// until the chain has all its beads and is annealed on its own counts. The
// summed costs are the model's own, held while it folds.
#pragma once

#include <string>
#include <vector>

#include "refinement/cooling.h"
#include "refinement/simulation.h"

// Chains of fewer beads fold in one level.
inline constexpr int kLeastPyramidBeads = 400;
// Beads of the chain a bead of its summed level. One summed level: the
// chain's own level takes most of the time (about 180 trials a bead), and
// it needs more from a summed level that was itself expanded (a known chain
// of 5,000 beads: 10.2 s through 313 and 1,250 beads, 6.2 s from 1,250);
// summing 8 x 8 took 3.9 s but left a known chain of 2,500 beads with a
// tenth of its pairs counted at Spearman 0.952 instead of 0.987.
inline constexpr int kLevelStep = 4;
// An expanded level's cooling ends after its first level that keeps fewer
// than its share of moves (the coarsest, grown afresh, after three in a
// row): on known chains of 2,500 beads 0.17 x less time for at most 0.0003
// of Spearman.
inline constexpr int kExhaustedExpandedLevels = 1;
// A level's span of a link of the level before: kLevelSpan k^0.6 (k beads a bead).
inline constexpr double kLevelSpan = 0.4;

// How many of the chain's beads a bead of each level holds, coarsest first,
// the last 1 (the chain itself): {kLevelStep, 1}, or {1} for a chain that
// folds in one level. fit_count_pyramid folds in any such list.
std::vector<int> count_level_factors(int beads);

struct CountPyramidPlan {
  ChainId chain = ChainId::coarse;
  std::vector<int> factors;        // count_level_factors of the chain
  double temperature = 0.0;        // the coarsest level's start, in its cost's row weights (-t)
  double level_temperature = 0.0;  // every later level's start, in its cost's row weights
  double d1 = 0.0;                 // -d1, for each level's link limit
  int trials_per_bead = 0, kept_per_bead = 0;  // every level's cooling
  std::string cooling_line;        // printed once the coarsest chain has grown (a stop from then on writes it)
};

// Folds the plan's chain in its levels (the coarsest grown afresh on a
// lattice of 5 x its beads); the cooling levels of all of them, in order.
// A stop request ends it after the current move, with the chain expanded to
// all its beads.
CoolingCounters fit_count_pyramid(Simulation& model, const CountPyramidPlan& plan);
