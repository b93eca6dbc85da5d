// The cooling schedule of the annealing: levels of up to 100 x N trial moves,
// the temperature lowered by 0.9 after each, until three levels in a row use
// all their trials without keeping 10 x N moves. Two bounds end any cooling
// that would not freeze: 100 levels at a temperature that 0.9 no longer
// lowers (0, or the least subnormal; from any finite start the temperature
// gets there within 13,786 levels), and 20,000 levels in all. A stop request
// (base/interrupt.h) ends it after the current move.
#pragma once

#include <vector>

#include "restraints/chain_id.h"
#include "restraints/cost_settings.h"

class Simulation;

inline constexpr double kCoolingFactor = 0.9;        // temperature ratio of consecutive levels
inline constexpr int kTrialsPerBead = 100;           // trials per level: 100 x N
inline constexpr int kKeptPerBead = 10;              // kept moves that end a level early: 10 x N
inline constexpr int kExhaustedLevelsToStop = 3;     // exhausted levels in a row that end the cooling
inline constexpr int kMaxLevels = 20000;             // cooling ends after this level in any case
inline constexpr int kLevelsAtLowestTemperature = 100;  // levels at a temperature 0.9 cannot lower

// One finished level of the cooling.
struct CoolingLevel {
  double temperature;  // the level's temperature
  int trials;          // moves tried
  int kept;            // moves kept
};

// Counters of the cooling, as plain numbers.
struct CoolingCounters {
  int level = 0;             // current level, from 1
  int trials = 0;            // moves tried in the level
  int kept = 0;              // moves kept in the level
  int exhausted_levels = 0;  // levels in a row without 10 x N kept moves
  bool interrupted = false;  // a stop request ended the cooling
  std::vector<CoolingLevel> levels;  // every finished level, in order
};

// What a cooling scores and how long its levels are: the cost and chain of
// its trials, whether each level ends with its cost line, the level's
// trials and kept moves per bead, and the most levels it may run.
struct CoolingPlan {
  CostKind kind = CostKind::pair_potential;
  ChainId chain = ChainId::coarse;
  bool print_cost = false;
  int trials_per_bead = kTrialsPerBead;
  int kept_per_bead = kKeptPerBead;
  int max_levels = kMaxLevels;
  int exhausted_to_stop = kExhaustedLevelsToStop;  // exhausted levels in a row that end it
  // Whether a kept move that left the cost exactly as it was counts towards
  // the kept moves that end a level. A genome's beads that nothing scores
  // (a contig without contacts, a stretch with links only far from the
  // others) drift freely at any temperature; counted, their drift kept every
  // level from being exhausted, and the cooling ran its 20,000 levels.
  bool neutral_moves_kept = true;
};

// Cools the model's coarse chain (N = model.bead_count beads) from its
// current temperature, reporting each level's temperature through the
// model's reporter. With cost mode 1 every level ends with its cost line. A
// cooling ended by one of its bounds says so in a line of its own.
CoolingCounters run_cooling(Simulation& model, int cost_mode);
// The same by plan, on the plan's chain (N its beads).
CoolingCounters run_cooling(Simulation& model, const CoolingPlan& plan);
