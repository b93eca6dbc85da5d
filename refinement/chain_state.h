// What one model changes while it runs: its chains with their spatial
// indexes, its random generator, the temperature, the cost of the last scored
// state, the totals and move caches it keeps between trials, and its
// counters. Everything else a model reads (the restraints) is shared.
#pragma once

#include <cstdint>
#include <memory>

#include "lattice/double_list.h"
#include "lattice/link_masks.h"
#include "lattice/random.h"
#include "refinement/move_cache.h"
#include "refinement/stretch_move.h"
#include "restraints/chain_cost.h"
#include "restraints/chain_id.h"

// Trials and kept moves since the model was made, as plain numbers.
struct TrialCounters {
  long long trials = 0;
  long long kept = 0;
  long long neutral = 0;  // kept moves that left the cost exactly as it was
};

struct ChainState {
  ChainState(std::uint64_t seed, double start_temperature) : rng(seed), temperature(start_temperature) {}

  Double_list chain;          // the coarse (or only) chain, from position 1
  Double_list fine_chain;     // the high-resolution chain of a two-stage run
  Random rng;                 // the model's one generator
  double temperature;         // current temperature of the Metropolis rule
  double current_cost = 0.0;  // cost of the state kept by the last scored move
  // Lets pair-potential trials on a lattice chain reuse kept candidates and
  // potentials while few moves are kept (the same moves, found faster).
  bool keep_move_cache = true;
  TrialCounters counters;
  // The fine chain's link limit when it differs from the model's (the count
  // cost's); 0 when it does not.
  double fine_link_limit = 0.0;

  Double_list& of(ChainId id) { return id == ChainId::fine ? fine_chain : chain; }
  const Double_list& of(ChainId id) const { return id == ChainId::fine ? fine_chain : chain; }
  // The total a chain's cost keeps between trials (see ChainCost::score).
  KeptTotal& kept_total(ChainId id) { return id == ChainId::fine ? fine_total_ : coarse_total_; }
  // The move cache of a chain, made on first use.
  std::unique_ptr<MoveCache>& move_cache(ChainId id) { return id == ChainId::fine ? fine_moves_ : coarse_moves_; }
  // The link test's answers by a neighbour's offset (see move_candidates.h).
  std::unique_ptr<LinkMasks> link_masks;
  // What stretch trials keep between trials (refinement/stretch_move.h).
  StretchScratch stretch_scratch;

  // Drops what the model kept for its coarse chain (after its annealing).
  void release_coarse() {
    coarse_moves_.reset();
    coarse_total_ = KeptTotal{};
  }

 private:
  KeptTotal coarse_total_, fine_total_;
  std::unique_ptr<MoveCache> coarse_moves_, fine_moves_;
};
