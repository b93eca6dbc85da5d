// A Metropolis trial that moves a stretch of the chain as a whole: m
// consecutive beads translated by one lattice step, or an end of the chain
// turned about the bead next to it by a symmetry of the lattice. The links
// inside the stretch keep their lengths; the links at its ends must stay
// within the link limit, every bead within the lattice bound, and no bead may land on a
// point another bead holds. The change is summed bead by bead, each bead
// moved before the next is scored (the cost's own change of one bead's move);
// the beads then go back, and a kept move is made again through the cost's
// trials, so that its kept totals (KeptTotal) follow it.
#pragma once

#include <cstdint>
#include <vector>

#include "lattice/double_list.h"
#include "lattice/random.h"
#include "restraints/chain_cost.h"

class CountCost;

// How stretch trials are mixed into a count fit's trials (shares in units of
// 1 / kShareSteps of the generator's draws).
struct StretchMoves {
  static constexpr std::uint64_t kShareSteps = 1000;
  std::uint64_t share = 0;  // of a count fit's trials that move a stretch; 0: none
  int longest = 2;          // the longest stretch translated (beads); the shortest is 2
  std::uint64_t pivot_share = 0;  // of the stretch trials that turn an end of the chain instead
  int longest_pivot = 1;          // the longest end turned (beads)
  double least_temperature = 0.0;  // no stretch trial at this temperature or below
};

// The stretch trials of a count fit scored by `cost` (a fit in one level:
// one in levels moves 4 beads as one at its summed level): chains whose
// sparse counts add their likelihood (whose zeros push the chain as a
// whole), shorter than a fit in levels, while the temperature is above the
// cost's row weight (the cooling's first levels, which end early on their
// kept moves). Measured on known chains of 250 beads (ten seeds): 30 % of
// the trials, 2 to 8 beads translated or (a fifth of them) an end of up to
// 30 beads turned, left the cost 0.8 to 1.1 % lower on the walk and 2 to
// 7 % on the helix than single-bead trials alone (at every temperature 1.2
// to 1.4 % and 4 to 11 %, in 2.3 x the time); shorter or rarer stretches
// gained less, longer ones or ends of up to the whole chain no more in up
// to 17 x the time. Each stretch trial reads a cost row per moved bead: on
// the sample at 1 Mb, above 0.3 row weights they lengthened the count run
// by 62 %; above 1, by 28 %, keeping nine tenths of the recovery they add
// at 3,000 contacts (thirty seeds: Spearman +0.0082 of +0.0088).
StretchMoves stretch_moves_for(const CountCost& cost);

// What a stretch trial keeps between trials to avoid allocating: the beads'
// places before and after the move, and each bead's change.
struct StretchScratch {
  std::vector<node> from, to;
  std::vector<double> changes;
};

// One stretch trial on beads 0..count-1 of `list`, of a chain of at least 3
// beads: whether it turns an end, which stretch or end and the step or
// symmetry are drawn, then the threshold when the change is a rise. Returns
// whether it was kept; `current` is the cost of the state it left. A move
// that would leave the bound or an end link longer than `link_limit` is
// refused without a score.
bool stretch_trial(const ChainCost& cost, Double_list& list, int count, const StretchMoves& moves, double link_limit,
                   double temperature, Random& rng, KeptTotal& kept, StretchScratch& scratch, double& current);
