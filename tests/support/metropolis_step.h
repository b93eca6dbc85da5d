// One Metropolis step of the cost tests' runs: a scored move kept by the
// rule at a temperature (a rise draws its threshold from the test's
// generator), made on the chain, and the state the step leaves kept by the
// cost, as the annealing does.
#pragma once

#include <cmath>
#include <random>

#include "restraints/chain_cost.h"

// Whether the move of bead `index` to (x, y, z), scored as `score`, was
// kept; where `refused_if_forbidden`, a move the cost forbids is not made
// even when the rule keeps it.
inline bool metropolis_step(const ChainCost& cost, Double_list& chain, int n, int index, double x, double y, double z,
                            const MoveScore& score, KeptTotal& kept, double temperature, std::mt19937_64& rng,
                            bool refused_if_forbidden = false) {
  const double change = score.new_cost - score.old_cost;
  const bool rule = change <= 0.0 || std::exp(-change / temperature) > std::uniform_real_distribution<double>(0, 1)(rng);
  const bool made = rule && !(refused_if_forbidden && cost.forbids(chain, n, index, x, y, z));
  if (made) chain.move_bead(index, x, y, z);
  cost.keep(chain, made ? score.new_cost : score.old_cost, kept);
  return made;
}
