// The Metropolis trial: a bead and one of its move candidates are drawn at
// random, the chain's cost scores the two states (looking only at what the
// move changes), and the acceptance rule keeps the move or undoes it at the
// current temperature. While few moves are kept on a lattice chain, the move
// cache answers a trial from kept candidate masks and the kept potential
// field instead.
#include <bit>
#include <cmath>

#include "base/failure.h"
#include "lattice/acceptance.h"
#include "refinement/move_cache.h"
#include "refinement/settling.h"
#include "refinement/simulation.h"
#include "refinement/stretch_move.h"

namespace {


// A draw reduced to one of the candidates of a mask (the r-th of its set
// bits): the common count of 26 is a constant, whose remainder needs no
// division.
std::uint64_t draw_candidate(Random& rng, std::uint32_t mask) {
  if (mask == kEveryStep) return rng.draw() % 26;
  return rng.below(static_cast<std::uint64_t>(std::popcount(mask)));
}

// The r-th set bit of a candidate mask (from 0), as a slot number.
int nth_slot(std::uint32_t mask, std::uint64_t r) {
  if (mask == kEveryStep) return static_cast<int>(r < 13 ? r : r + 1);
  for (; r > 0; --r) mask &= mask - 1;
  return std::countr_zero(mask);
}

// The point at `slot` around `own`.
node slot_point(const node& own, int slot) {
  return node{own.x + (slot / 9 - 1), own.y + (slot / 3 % 3 - 1), own.z + (slot % 3 - 1)};
}

}  // namespace

MoveCache* Simulation::move_cache_for(ChainId chain, const ChainCost& cost, const Double_list& list, int count) {
  // The cache holds the pair potential of lattice beads that all count once.
  if (!state.keep_move_cache || count != list.size || count < 2 || !list.all_on_lattice()) return nullptr;
  const PairPotential* potential = cost.kept_potential();
  if (potential == nullptr) return nullptr;
  std::unique_ptr<MoveCache>& cache = state.move_cache(chain);
  if (!cache) cache = std::make_unique<MoveCache>(*potential);
  return cache->holds_potential ? cache.get() : nullptr;
}

bool Simulation::cached_trial(MoveCache& cache, Double_list& list, int count) {
  Random& rng = state.rng;
  const int bead = static_cast<int>(rng.below(static_cast<std::uint64_t>(list.size))) + 1;
  const int index = bead - 1;
  const node own = list.at(index);
  std::uint32_t& mask = cache.mask(index);
  if (mask & MoveCache::kStale) mask = ::around_mask(list, bead, count, link_limit_of(list), state.link_masks);
  if (mask == 0) return false;
  // The candidate drawn is the r-th point of the enumeration: the r-th set bit.
  const int slot = nth_slot(mask, draw_candidate(rng, mask));

  const double old_cost = cache.field.cost(index, PotentialField::kOwnPlace);
  const double new_cost = cache.field.cost(index, slot);
  const double change = new_cost - old_cost;
  const bool kept = change <= 0.0 || accept_rise(change, state.temperature, rng.draw());
  if (kept) {
    const node to = slot_point(own, slot);
    list.move_bead(index, to.x, to.y, to.z);
    cache.bead_moved(list, index, own.x, own.y, own.z);
  }
  state.current_cost = kept ? new_cost : old_cost;
  return kept;
}

bool Simulation::simulate_once(int cost_mode, int stage) {
  return trial(cost_kind_of_option(cost_mode), stage == 2 ? ChainId::fine : ChainId::coarse, nullptr);
}

bool Simulation::simulate_once(CostKind kind, ChainId chain) { return trial(kind, chain, nullptr); }

bool Simulation::draw_move(const ChainCost& cost, const Double_list& list, int count, DrawnMove& move) {
  Random& rng = state.rng;
  const int bead = static_cast<int>(rng.below(static_cast<std::uint64_t>(list.size))) + 1;
  move.index = bead - 1;
  if (list.size >= kFetchAheadBeads) cost.fetch(move.index);
  // A bead on a lattice point takes its candidates as a mask; any other as
  // the list. Either way the draw picks the same point.
  const node& own = list.at(move.index);
  // The index holds a bead in its cell's lattice part exactly when the bead
  // is a lattice point of the index, which answers for most beads at once;
  // a step from such a point (within the index's limit by more than a step)
  // lands on one.
  move.own_packed = list.index().packed_of(move.index);
  move.lattice_step = false;
  if (move.own_packed != nullptr || Double_list::on_lattice(own.x, own.y, own.z)) {
    constexpr double kStepLimit = SpatialIndex::kLatticeLimit - 1.0;
    move.lattice_step = move.own_packed != nullptr && std::fabs(own.x) <= kStepLimit &&
                        std::fabs(own.y) <= kStepLimit && std::fabs(own.z) <= kStepLimit;
    const std::uint32_t mask = ::around_mask(list, bead, count, link_limit_of(list), state.link_masks);
    if (mask == 0) return false;
    move.target = slot_point(own, nth_slot(mask, draw_candidate(rng, mask)));
    return true;
  }
  const MoveCandidates candidates = ::around_pos(list, bead, count, link_limit_of(list));
  if (candidates.empty()) return false;
  move.target = candidates[static_cast<int>(rng.below(static_cast<std::uint64_t>(candidates.count)))];
  return true;
}

void Simulation::fetch_ahead(const Double_list& list, const ChainCost& cost) {
  // The next trial's bead is the next draw, or the one after when this trial
  // draws its threshold: on a long chain both are fetched now, while this
  // trial runs.
  if (list.size < kFetchAheadBeads) return;
  for (int k = 0; k < 2; ++k) {
    const int ahead = static_cast<int>(state.rng.peek(k) % static_cast<std::uint64_t>(list.size));
    // The bead and its two chain neighbours (their links bound its moves).
    __builtin_prefetch(&list.at(ahead > 0 ? ahead - 1 : 0));
    __builtin_prefetch(&list.at(ahead));
    __builtin_prefetch(&list.at(ahead + 1 < list.size ? ahead + 1 : ahead));
    list.index().fetch_ahead(ahead);
    cost.fetch_ahead(ahead);
  }
}

int Simulation::try_settle(const ChainCost& cost, Double_list& list, int count, const DrawnMove& move,
                           Settling& settling) {
  const node& target = move.target;
  double low = 0.0, high = 0.0;
  bool settled = false, kept = false;
  if (cost.change_bounds(list, move.index, move.own_packed, count, target.x, target.y, target.z, low, high)) {
    if (high <= 0.0) {
      settled = kept = true;
    } else if (low > 0.0 && -low / state.temperature < kNoRiseExponent) {
      // Every change within the bounds is a rise that accept_rise refuses.
      settled = true;
      state.rng.draw();
    }
  }
  settling.record(settled);
  if (!settled) return -1;
  if (kept) list.step_bead(move.index, target.x, target.y, target.z);
  settling.pending = move.index;
  return kept ? 1 : 0;
}

bool Simulation::accept(const ChainCost& cost, Double_list& list, int count, const DrawnMove& move,
                        const MoveScore& score, KeptTotal& kept_total) {
  // A rise, or a change that is not a number, draws the threshold. Both
  // costs are known without moving the bead, so an undone move is never made.
  const double change = score.new_cost - score.old_cost;
  // A move the cost forbids outright (a bead onto another, for the count
  // cost) is undone once the rule would keep it: the test costs more than
  // the rule, which refuses most moves of a cool chain anyway.
  const bool kept = (change <= 0.0 || accept_rise(change, state.temperature, state.rng.draw())) &&
                    !cost.forbids(list, count, move.index, move.target.x, move.target.y, move.target.z);
  if (kept) list.move_bead(move.index, move.target.x, move.target.y, move.target.z);
  state.counters.neutral += kept && change == 0.0;
  state.current_cost = kept ? score.new_cost : score.old_cost;
  cost.keep(list, state.current_cost, kept_total);
  return kept;
}

bool Simulation::trial(CostKind kind, ChainId chain, Settling* settling) {
  Double_list& list = state.of(chain);
  const int count = beads(chain);
  if (list.size == 0) fail(kEmptyChainGet);
  const ChainCost& cost = this->cost(kind, chain);
  ++state.counters.trials;
  MoveCache* cache = move_cache_for(chain, cost, list, count);
  bool kept = false;
  // A fit in levels moves no stretches (its summed level moves 4 beads as one).
  const StretchMoves stretches =
      kind == CostKind::counts && level_.cost == nullptr ? stretch_moves_for(count_cost(chain)) : StretchMoves{};
  if (stretches.share > 0 && state.temperature > stretches.least_temperature &&
      state.rng.below(StretchMoves::kShareSteps) < stretches.share) {
    kept = stretch_trial(cost, list, count, stretches, link_limit_of(list), state.temperature, state.rng,
                         state.kept_total(chain), state.stretch_scratch, state.current_cost);
  } else if (cache != nullptr && cache->serves(list)) {
    kept = cached_trial(*cache, list, count);
    if (settling != nullptr) settling->pending = -1;
  } else {
    DrawnMove move;
    if (draw_move(cost, list, count, move)) {
      fetch_ahead(list, cost);
      if (count > list.size) fail(kBeyondGet);
      const int settled =
          settling != nullptr && move.lattice_step && settling->trying() ? try_settle(cost, list, count, move, *settling)
                                                                          : -1;
      if (settled >= 0) {
        kept = settled == 1;
      } else {
        const MoveScore score =
            cost.score(list, count, move.index, move.target.x, move.target.y, move.target.z, state.kept_total(chain));
        kept = accept(cost, list, count, move, score, state.kept_total(chain));
        if (settling != nullptr) settling->pending = -1;
      }
    }
  }
  if (cache != nullptr) cache->record(kept);
  state.counters.kept += kept;
  return kept;
}
