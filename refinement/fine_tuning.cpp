// Fine-tuning and the batch of trials it runs (see fine_tuning.h and
// Simulation::simulate_many): the same draws, moves and decisions as one
// trial after another, with most trials settled from the beads near them.
#include "refinement/fine_tuning.h"

#include "base/interrupt.h"
#include "refinement/settling.h"
#include "refinement/simulation.h"
#include "restraints/pair_potential_cost.h"

long long Simulation::simulate_many(int cost_mode, int stage, long long moves) {
  return trial_batch(cost_kind_of_option(cost_mode), stage == 2 ? ChainId::fine : ChainId::coarse, moves);
}

long long Simulation::trial_batch(CostKind kind, ChainId chain, long long moves) {
  const Double_list& list = state.of(chain);
  Settling settling;
  long long kept = 0;
  for (long long k = 0; k < moves; ++k) {
    if ((k & 1023) == 0 && stop_requested()) break;
    kept += trial(kind, chain, &settling);
    // The next trial's bead is the next draw: its cell's data are fetched now.
    if (list.size >= kFetchAheadBeads) {
      list.index().fetch_cell_of(static_cast<int>(state.rng.peek(0) % static_cast<std::uint64_t>(list.size)));
    }
  }
  if (settling.pending >= 0) {
    // Only the pair potential settles trials; the current cost is the
    // settled bead's own cost where it now stands.
    const node& place = list.at(settling.pending);
    state.current_cost = pair_cost(chain)
                             .bead_costs(list, settling.pending, restraints->bead_count(chain), place.x, place.y, place.z)
                             .old_cost;
  }
  return kept;
}

long long fine_tune(Simulation& model, long long moves) {
  return model.trial_batch(CostKind::pair_potential, ChainId::fine, moves);
}
