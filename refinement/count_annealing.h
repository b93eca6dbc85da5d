// How the count cost is annealed: the start temperature in the cost's own
// scale, the longest link a move may leave, and the cooling's plan. The
// lattice chain, the moves, the Metropolis rule and the cooling by 0.9 a level
// are those of the other costs.
#pragma once

#include "refinement/cooling.h"
#include "restraints/count_cost.h"

struct CountAnnealing {
  double start_temperature;
  double link_limit;
  CoolingPlan cooling;
};

// Whether a two-stage run with the count cost grows its fine chain afresh
// and anneals it as a single-stage run anneals its chain, instead of
// starting from the expanded coarse chain: when the coarse chain is too
// short to hold a fold (a yeast chromosome has 1 to 4 beads at 500 kb), or
// the fine chain short enough to anneal from the start in about a second.
inline constexpr int kLeastFoldingCoarseBeads = 8;
// A genome's levels: the same share of kept moves ends a level (one in ten),
// in a fifth of the trials. Its rows hold every counted bead (trans pairs
// too); on IMR90 at 2 Mb this keeps Spearman within 0.002 of 100 trials a
// bead (0.602 to 0.608 over seeds 1 to 3) in a fifth of the time.
inline constexpr int kGenomeTrialsPerBead = 20;
inline constexpr int kGenomeKeptPerBead = 2;
inline constexpr int kMostFreshFineBeads = 2048;
inline bool grows_fine_chain_afresh(int coarse_beads, int fine_beads) {
  return coarse_beads < kLeastFoldingCoarseBeads || fine_beads <= kMostFreshFineBeads;
}

// -t counts in units of the cost's typical row weight (the rise of a
// one-step move near the optimum); a link may reach the larger of -d1 and
// twice the longest wish distance of chain neighbours.
CountAnnealing count_annealing(const CountCost& cost, double temperature, double d1,
                               ChainId chain = ChainId::coarse);

