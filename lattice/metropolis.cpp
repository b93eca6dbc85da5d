// The Metropolis move: Simulation::simulate_once picks a bead and one of its
// move candidates at random, scores the bead before and after the move, and
// keeps the move or undoes it at the current temperature. Scoring looks only
// at what the move changes: the moved bead's neighbours within the cut-off
// (pair potential) or its pairs (restraint cost, against a kept total). While
// few moves are kept on a lattice chain, the move cache answers a trial from
// kept candidate masks and the kept potential field instead.
#include <bit>
#include <cmath>

#include "lattice/acceptance.h"
#include "lattice/move_cache.h"
#include "restraints/restraint_cost.h"
#include "base/failure.h"
#include "base/interrupt.h"
#include "run/simulation.h"

namespace {

constexpr int kFetchAheadBeads = 4096;  // chains too long for the caches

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

// A batch's trials on the pair potential may be settled from the beads near
// the move, whose terms decide the change whenever it is far from 0 and,
// for a rise, far above what the temperature lets through: then the move is
// kept, or its threshold drawn and the move undone, as the full costs would
// have it. While too few trials are settled (at a high temperature, say)
// none is tried for a while.
struct Simulation::Settling {
  static constexpr int kWindow = 256;          // trials tried before the share settled is judged
  static constexpr long long kPause = 4096;    // trials not tried after a poor share
  int pending = -1;    // the bead of the last scored trial when that trial was settled, else -1
  int tried = 0, unsettled = 0;
  long long paused = 0;
  bool trying() {
    if (paused == 0) return true;
    --paused;
    return false;
  }
  void record(bool settled) {
    ++tried;
    unsettled += !settled;
    if (tried < kWindow) return;
    if (4 * unsettled > tried) paused = kPause;
    tried = 0;
    unsettled = 0;
  }
};

MoveCache* Simulation::move_cache_for(int selector, const Double_list& list, int count) {
  // The cache holds the pair potential of lattice beads that all count once.
  if (!keep_move_cache || count != list.size || count < 2 || !list.all_on_lattice()) return nullptr;
  const PairWeights& weights = weights_of(selector);
  if (!weights.uniform() || weights.default_weight() != 1) return nullptr;
  std::unique_ptr<MoveCache>& cache = selector == 2 ? fine_moves_ : coarse_moves_;
  if (!cache) cache = std::make_unique<MoveCache>(potential_);
  return cache->holds_potential ? cache.get() : nullptr;
}

bool Simulation::cached_trial(MoveCache& cache, int selector, Double_list& list, int count) {
  const int bead = static_cast<int>(rng.below(static_cast<std::uint64_t>(list.size))) + 1;
  const int index = bead - 1;
  const node own = list.at(index);
  std::uint32_t& mask = cache.mask(index);
  if (mask & MoveCache::kStale) mask = around_mask(selector, bead, count, d1);
  if (mask == 0) return false;
  // The candidate drawn is the r-th point of the enumeration: the r-th set bit.
  const int slot = nth_slot(mask, draw_candidate(rng, mask));

  const double old_cost = cache.field.cost(index, PotentialField::kOwnPlace);
  const double new_cost = cache.field.cost(index, slot);
  const double change = new_cost - old_cost;
  const bool kept = change <= 0.0 || accept_rise(change, temperature, rng.draw());
  if (kept) {
    const node to = slot_point(own, slot);
    list.move_bead(index, to.x, to.y, to.z);
    cache.bead_moved(list, index, own.x, own.y, own.z);
  }
  current_cost = kept ? new_cost : old_cost;
  return kept;
}

bool Simulation::simulate_once(int cost_mode, int stage) { return trial(cost_mode, stage, nullptr); }

long long Simulation::simulate_many(int cost_mode, int stage, long long moves) {
  const int selector = stage == 2 ? 2 : 1;
  const Double_list& list = chain_of(selector);
  Settling settling;
  long long kept = 0;
  for (long long k = 0; k < moves; ++k) {
    if ((k & 1023) == 0 && stop_requested()) break;
    kept += trial(cost_mode, stage, &settling);
    // The next trial's bead is the next draw: its cell's data are fetched now.
    if (list.size >= kFetchAheadBeads) {
      list.index().fetch_cell_of(static_cast<int>(rng.peek(0) % static_cast<std::uint64_t>(list.size)));
    }
  }
  if (settling.pending >= 0) {
    const node& place = list.at(settling.pending);
    current_cost = cost1_move(list, weights_of(selector), settling.pending, selector == 2 ? fine_bead_count : bead_count,
                              place.x, place.y, place.z)
                       .old_cost;
  }
  return kept;
}

bool Simulation::trial(int cost_mode, int stage, Settling* settling) {
  const int selector = stage == 2 ? 2 : 1;
  Double_list& list = chain_of(selector);
  const int count = selector == 2 ? fine_bead_count : bead_count;
  if (list.size == 0) fail("Fatal Error: Cannot get the value of node, list is empty!\n");
  MoveCache* cache = selector == 1 && cost_mode == 1 ? nullptr : move_cache_for(selector, list, count);
  if (cache != nullptr && cache->serves(list)) {
    const bool kept = cached_trial(*cache, selector, list, count);
    cache->record(kept);
    if (settling != nullptr) settling->pending = -1;
    return kept;
  }

  const int bead = static_cast<int>(rng.below(static_cast<std::uint64_t>(list.size))) + 1;
  const int index = bead - 1;
  // A bead on a lattice point takes its candidates as a mask; any other as
  // the list. Either way the draw picks the same point.
  node target;
  const node& own = list.at(index);
  // The index holds a bead in its cell's lattice part exactly when the bead
  // is a lattice point of the index, which answers for most beads at once;
  // a step from such a point (within the index's limit by more than a step)
  // lands on one.
  const std::uint32_t* own_packed = list.index().packed_of(index);
  bool lattice_step = false;
  if (own_packed != nullptr || Double_list::on_lattice(own.x, own.y, own.z)) {
    constexpr double kStepLimit = SpatialIndex::kLatticeLimit - 1.0;
    lattice_step = own_packed != nullptr && std::fabs(own.x) <= kStepLimit && std::fabs(own.y) <= kStepLimit &&
                   std::fabs(own.z) <= kStepLimit;
    const std::uint32_t mask = around_mask(selector, bead, count, d1);
    if (mask == 0) {
      if (cache != nullptr) cache->record(false);
      return false;
    }
    target = slot_point(own, nth_slot(mask, draw_candidate(rng, mask)));
  } else {
    const MoveCandidates candidates = around_pos(selector, bead, count, d1);
    if (candidates.empty()) {
      if (cache != nullptr) cache->record(false);
      return false;
    }
    target = candidates[static_cast<int>(rng.below(static_cast<std::uint64_t>(candidates.count)))];
  }

  // The next trial's bead is the next draw, or the one after when this trial
  // draws its threshold: on a long chain both are fetched now, while this
  // trial runs.
  if (list.size >= kFetchAheadBeads) {
    for (int k = 0; k < 2; ++k) {
      const int ahead = static_cast<int>(rng.peek(k) % static_cast<std::uint64_t>(list.size));
      // The bead and its two chain neighbours (their links bound its moves).
      __builtin_prefetch(&list.at(ahead > 0 ? ahead - 1 : 0));
      __builtin_prefetch(&list.at(ahead));
      __builtin_prefetch(&list.at(ahead + 1 < list.size ? ahead + 1 : ahead));
      list.index().fetch_ahead(ahead);
    }
  }

  double old_cost, new_cost, change;
  RestraintCost* restraint = nullptr;
  if (selector == 1 && cost_mode == 1) {
    restraint = &restraint_cost();
    if (bead_count >= 2 && list.size < bead_count) fail("This is beyond the number of node in the list! Cannot get value!\n");
    // The kept total is the cost of the whole chain; refreshed in full when
    // the chain changed elsewhere and every bead_count moves, against drift.
    if (restraint->kept_version != list.version() || restraint->moves_since_full >= bead_count) {
      restraint->kept_total = restraint->total(list, bead_count);
      restraint->moves_since_full = 0;
    }
    ++restraint->moves_since_full;
    old_cost = restraint->kept_total;
    change = restraint->change(list, bead_count, index, target.x, target.y, target.z);
    new_cost = old_cost + change;
  } else {
    if (count > list.size) fail("This is beyond the number of node in the list! Cannot get value!\n");
    const PairWeights& weights = weights_of(selector);
    if (settling != nullptr && lattice_step && settling->trying()) {
      double low = 0.0, high = 0.0;
      bool settled = false, kept = false;
      if (cost1_change_bounds(list, weights, index, own_packed, count, target.x, target.y, target.z, low, high)) {
        if (high <= 0.0) {
          settled = kept = true;
        } else if (low > 0.0 && -low / temperature < kNoRiseExponent) {
          // Every change within the bounds is a rise that accept_rise refuses.
          settled = true;
          rng.draw();
        }
      }
      settling->record(settled);
      if (settled) {
        if (kept) list.step_bead(index, target.x, target.y, target.z);
        settling->pending = index;
        if (cache != nullptr) cache->record(kept);
        return kept;
      }
    }
    BeadCosts costs = cost1_move(list, weights, index, count, target.x, target.y, target.z);
    old_cost = costs.old_cost;
    new_cost = costs.new_cost;
    change = new_cost - old_cost;
  }

  // A rise, or a change that is not a number, draws the threshold. Both
  // costs are known without moving the bead, so an undone move is never made.
  const bool kept = change <= 0.0 || accept_rise(change, temperature, rng.draw());
  if (kept) list.move_bead(index, target.x, target.y, target.z);
  current_cost = kept ? new_cost : old_cost;
  if (settling != nullptr) settling->pending = -1;
  if (restraint != nullptr) {
    restraint->kept_total = current_cost;
    restraint->kept_version = list.version();
  }
  if (cache != nullptr) cache->record(kept);
  return kept;
}
