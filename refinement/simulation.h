// The model of one run: the shared, read-only restraints, the model's fixed
// settings and its own chain state. Its members are the model's operations by
// their usual names; each is a thin entry point over the subsystem that does
// the work (chain growth, move candidates, costs, Metropolis trials,
// expansion, writers). Several models may share one Restraints, each on its
// own thread; progress messages go through the model's reporter.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/invariant.h"
#include "base/option_table.h"
#include "base/reporter.h"
#include "lattice/chain_init.h"
#include "lattice/double_list.h"
#include "lattice/move_candidates.h"
#include "refinement/chain_state.h"
#include "refinement/cooling.h"
#include "restraints/cost_settings.h"
#include "restraints/restraints.h"

// What a model is made with besides its restraints, its seed and its reporter.
struct ModelSettings {
  int lattice_size = 0;            // edge of the lattice the coarse chain grows on (5 x its beads)
  double temperature = option_default::temperature;  // start temperature of the cooling (-t)
  double d1 = option_default::d1;  // longest link a move may leave (-d1)
  double expansion_index = option_default::expansion_index;  // scale of the resolution expansion (-e)
  bool count_expansion = false;    // the expansion spans segments as a chain following its counts folds (-counts 1)
  double min_distance = kMinDistance;
  double max_distance = kMaxDistance;
};

struct Settling;

// Chains of at least this many beads are too long for the caches: a trial
// fetches the next trial's bead and cell while it runs.
inline constexpr int kFetchAheadBeads = 4096;

class Simulation {
 public:
  Simulation(ModelRestraints restraints, const ModelSettings& settings, std::uint64_t seed,
             Reporter& reporter = stdout_reporter());
  Simulation(const Simulation&) = delete;
  Simulation& operator=(const Simulation&) = delete;

  const std::shared_ptr<const Restraints> restraints;  // shared by every model of the run
  // The coarse chain's restraints, held until release_coarse_restraints.
  std::shared_ptr<const CoarseRestraints> coarse;
  // A genome's coarser counts, folded first (first_fold), held until then.
  std::shared_ptr<const CoarseRestraints> first;
  const ModelSettings settings;
  const int lattice_size;      // settings.lattice_size
  const int bead_count;        // beads of `state.chain`
  const int fine_bead_count;   // beads at the target resolution of a two-stage run; 0 otherwise
  ChainState state;
  Reporter& reporter;

  // The cost of `kind` on a chain; the pair potential's and the count
  // cost's. The coarse chain is scored only while the model holds its
  // restraints.
  const ChainCost& cost(CostKind kind, ChainId chain) const {
    if (level_.cost != nullptr && kind == CostKind::counts && chain == level_.chain) return *level_.cost;
    return chain == ChainId::fine ? restraints->fine_cost(kind) : coarse_restraints().cost(kind);
  }
  const PairPotentialCost& pair_cost(ChainId chain) const {
    return chain == ChainId::fine ? restraints->fine_pair_cost() : coarse_restraints().pair_cost();
  }
  const CountCost& count_cost(ChainId chain) const {
    if (level_.cost != nullptr && chain == level_.chain) return *level_.cost;
    return chain == ChainId::fine ? restraints->fine_count_cost() : coarse_restraints().count_cost();
  }
  // A count fit in levels (refinement/count_pyramid.h): while a level is
  // set, a chain is as many beads as the level's cost scores, its count
  // trials score that cost and its moves may leave links up to `link_limit`.
  void set_count_level(ChainId chain, const CountCost* level_cost, double link_limit) {
    level_ = CountLevel{level_cost, chain, link_limit};
  }
  void clear_count_level() { level_ = CountLevel{}; }
  // The beads of a chain: its level's while one is set.
  int beads(ChainId chain) const {
    if (level_.cost != nullptr && chain == level_.chain) return level_.cost->bead_count();
    return restraints->bead_count(chain);
  }
  const CoarseRestraints& coarse_restraints() const {
    CHROMANNEAL_ASSERT(coarse != nullptr, "the coarse chain was scored after its restraints were released");
    return *coarse;
  }

  // The temperature of the Metropolis rule; a stage sets it before its work.
  double temperature() const { return state.temperature; }
  void set_temperature(double temperature) { state.temperature = temperature; }
  // The fine chain's own link limit (the count cost's), in place of -d1.
  void set_fine_link_limit(double limit) { state.fine_link_limit = limit; }

  // Grows a chain as a random walk on a lattice of 5 x its beads (the coarse
  // chain on the model's lattice); false (after its message) when a bead
  // found no place.
  bool grow(ChainId chain);
  // The same with `beads` beads on a lattice of 5 x `beads`.
  bool grow(ChainId chain, int beads);
  // Chain initialisation: grow(ChainId::coarse).
  bool rand_initialize();
  std::vector<node> find_neighbours_init(const Double_list& list);

  // Move candidates of bead `bead` (from 1) of the chain a selector names
  // (2: the fine chain; else the coarse one), `count` beads long.
  MoveCandidates around_pos(int chain_selector, int bead, int count, double link_limit);
  std::uint32_t around_mask(int chain_selector, int bead, int count, double link_limit);

  // The pair potential of bead `bead` (from 1) against beads 1..count of a
  // chain; the restraint cost of the whole coarse chain.
  double calculate_cost1(double bead, double chain_selector, double count);
  double calculate_cost2(double bead);

  // One Metropolis trial: cost mode 1 scores the coarse chain by the
  // restraint cost, any other by the pair potential; stage 2 moves the fine
  // chain, any other the coarse one. True when the move was kept.
  bool simulate_once(int cost_mode, int stage);
  // The same trial by cost and chain.
  bool simulate_once(CostKind kind, ChainId chain);
  // `moves` calls of simulate_once, with the same draws, moves and
  // decisions; a trial that the beads near it settle is not scored in
  // full, and state.current_cost ends as the cost of the state that the
  // last scored trial left (up to the rounding of its sum). Returns the
  // number of moves kept.
  long long simulate_many(int cost_mode, int stage, long long moves);
  // The same batch by cost and chain (refinement/fine_tuning.cpp).
  long long trial_batch(CostKind kind, ChainId chain, long long moves);

  // Resolution expansion of the annealed coarse chain into `state.fine_chain`.
  int expand_list(double res);
  // A genome's expansion of its annealed coarse chains into `state.fine_chain`
  // (refinement/genome_expansion.h).
  void expand_genome_chain();
  // A genome's coarse chains from a fold of its coarser counts (`first`,
  // then released; refinement/first_fold.h), the folds shared out among
  // `threads` threads.
  void first_fold(const CoolingPlan& plan, double temperature, double link_limit, int threads);
  // Grows `state.fine_chain` afresh: grow(ChainId::fine).
  bool grow_fine_chain();
  // The cooling of a plan, from the current temperature (refinement/cooling.h).
  CoolingCounters cool(const CoolingPlan& plan);
  // `moves` trials of the fine chain at the current temperature; the moves
  // kept (refinement/fine_tuning.h).
  long long fine_tune(long long moves);
  // Drops the model's hold on the coarse chain's restraints and what it kept
  // for that chain, once the chain is annealed and only read: the last model
  // holding them frees them, so that the fine chains can take their memory.
  void release_coarse_restraints();

  // Structure writers: the coordinate list (on screen, after a message, when
  // the file cannot be opened), the PDB-style listing on screen, and the
  // fine-structure file (false on a write error; *opened tells whether the
  // file could be opened at all).
  void print_list_to_file(const char* path);
  void print_pdb_format();
  bool print_fine_structure(const std::string& path, bool* opened);
  // Writes the coarse chain in the same layout (a one-stage run below 0.5 Mb,
  // or a two-stage run stopped in its cooling); false on a write error.
  bool print_chain_in_fine_layout(const std::string& path, bool* opened);
  // Writes a chain in the fine-structure layout; the two above.
  bool write_fine_layout(ChainId chain, const std::string& path, bool* opened);

 private:
  // A drawn move: the bead, the place it would move to, and whether the
  // move is a step between lattice points of the chain's index.
  struct DrawnMove {
    int index;
    node target;
    const std::uint32_t* own_packed;  // where the index packs the bead, or null
    bool lattice_step;
  };
  // One trial of simulate_once: draw, score, accept. In a batch, `settling`
  // lets the beads near the move settle it.
  bool trial(CostKind kind, ChainId chain, Settling* settling);
  [[gnu::always_inline]] inline bool draw_move(const ChainCost& cost, const Double_list& list, int count, DrawnMove& move);
  // Settles the trial from the beads near the move when it can: 1 kept, 0
  // refused, -1 not settled.
  [[gnu::always_inline]] inline int try_settle(const ChainCost& cost, Double_list& list, int count, const DrawnMove& move, Settling& settling);
  [[gnu::always_inline]] inline bool accept(const ChainCost& cost, Double_list& list, int count, const DrawnMove& move, const MoveScore& score,
              KeptTotal& kept);
  // The move cache of a chain when its cost can be kept there, or null.
  [[gnu::always_inline]] inline MoveCache* move_cache_for(ChainId chain, const ChainCost& cost, const Double_list& list, int count);
  bool cached_trial(MoveCache& cache, Double_list& list, int count);
  [[gnu::always_inline]] inline void fetch_ahead(const Double_list& list, const ChainCost& cost);
  // The longest link a move of `list` may leave: the model's, or the fine
  // chain's own when the count cost set one.
  double link_limit_of(const Double_list& list) const {
    if (level_.cost != nullptr && &list == &state.of(level_.chain)) return level_.link_limit;
    return &list == &state.fine_chain && state.fine_link_limit > 0.0 ? state.fine_link_limit : settings.d1;
  }
  struct CountLevel {
    const CountCost* cost = nullptr;
    ChainId chain = ChainId::coarse;
    double link_limit = 0.0;
  };
  CountLevel level_;
};
