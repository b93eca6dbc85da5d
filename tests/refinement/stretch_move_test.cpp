// Tests of the stretch trials: which count fits take them, and over long runs
// of them on a chain of sparse counts (its likelihood added): every kept move
// a rigid one (a stretch translated by one step, or an end turned about its
// neighbour), no two beads on one point, links within the limit, the current
// cost the chain's total afresh, a refused move leaving the chain as it was,
// and the kept row sums giving each single-bead trial its change afresh.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <tuple>
#include <vector>

#include "refinement/simulation.h"
#include "refinement/stretch_move.h"
#include "restraints/count_cost.h"
#include "restraints/restraints.h"

namespace {

// Counts of n beads: every chain neighbour counted and about `extra` other
// pairs drawn, mostly near the diagonal (sparse: far fewer than half the pairs).
ContactData sparse_counts(int n, int extra, std::mt19937_64& rng) {
  std::set<std::pair<int, int>> pairs;
  for (int i = 0; i + 1 < n; ++i) pairs.emplace(i, i + 1);
  while (static_cast<int>(pairs.size()) < n - 1 + extra) {
    const int a = static_cast<int>(rng() % static_cast<unsigned>(n));
    const int span = 2 + static_cast<int>(rng() % 12);
    if (a + span < n) pairs.emplace(a, a + span);
  }
  ContactData data;
  data.bead_count = n;
  for (const auto& [a, b] : pairs) {
    data.pairs.emplace_back(a, b);
    data.counts.push_back(static_cast<std::uint32_t>(1 + rng() % 4));
  }
  data.any_pair = true;
  return data;
}

ContactData dense_counts(int n) {
  ContactData data;
  data.bead_count = n;
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j) {
      data.pairs.emplace_back(i, j);
      data.counts.push_back(static_cast<std::uint32_t>(1 + 60 / (j - i)));
    }
  data.any_pair = true;
  return data;
}

double distance(const node& a, const node& b) {
  const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

TEST(StretchMoves, TakenBySparseCountsWithTheirLikelihoodOfChainsFoldedInOneLevel) {
  std::mt19937_64 rng(5);
  struct Case {
    const char* name;
    ContactData counts;
    bool stretches;
  };
  const Case cases[] = {{"sparse, 40 beads", sparse_counts(40, 60, rng), true},
                        {"sparse, 399 beads", sparse_counts(399, 600, rng), true},
                        {"sparse, 400 beads (folded in levels)", sparse_counts(400, 600, rng), false},
                        {"dense, 40 beads", dense_counts(40), false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CountCost cost(c.counts, CountCostSettings{});
    EXPECT_EQ(cost.likelihood(), c.counts.bead_count < 1000 && cost.sparse());
    EXPECT_EQ(stretch_moves_for(cost).share > 0, c.stretches);
  }
}

TEST(StretchMoves, KeptMovesAreRigidAndKeepTheChainAndItsTotalsExact) {
  const int n = 40;
  std::mt19937_64 draw(11);
  const CountCost cost(sparse_counts(n, 60, draw), CountCostSettings{});
  ASSERT_TRUE(cost.likelihood());
  ASSERT_EQ(cost.full_row_count(), n);  // the kept row sums in use
  // Every trial moves a stretch, a third of them turning an end.
  const StretchMoves moves{StretchMoves::kShareSteps, 8, 333, 30};
  const double link_limit = 12.0;
  Double_list chain;
  for (int i = 0; i < n; ++i) chain.append_node(60.0 + 3.0 * i, 100.0, 100.0);
  Random rng(7);
  StretchScratch scratch;
  KeptTotal kept;
  double current = cost.total(chain, n), temperature = 50.0 * cost.row_weight();
  int translations = 0, turns = 0, refused = 0;
  double worst_total = 0.0, worst_change = 0.0;
  std::vector<node> before(static_cast<std::size_t>(n));
  for (int t = 0; t < 20000; ++t) {
    SCOPED_TRACE(t);
    if (t % 997 == 0) {
      // A move outside the trials: the kept sums are stale at the next one.
      const node& p = chain.at(t % n);
      if (!CountCost::occupied(chain, n, t % n, p.x, p.y + 1.0, p.z)) chain.move_bead(t % n, p.x, p.y + 1.0, p.z);
      current = cost.total(chain, n);
    }
    for (int i = 0; i < n; ++i) before[static_cast<std::size_t>(i)] = chain.at(i);
    const double was = current;
    const bool kept_move = stretch_trial(cost, chain, n, moves, link_limit, temperature, rng, kept, scratch, current);
    int first = n, last = -1;
    for (int i = 0; i < n; ++i)
      if (distance(chain.at(i), before[static_cast<std::size_t>(i)]) != 0.0) {
        first = std::min(first, i);
        last = i;
      }
    if (!kept_move) {
      ASSERT_EQ(last, -1) << "a refused move left a bead moved";
      ASSERT_NEAR(current, was, 1e-9 * std::max(1.0, std::fabs(was)));  // the kept total, perhaps recounted
      ++refused;
    } else if (last >= 0) {
      // The moved beads: one run, rigid among themselves.
      for (int i = first; i <= last; ++i)
        for (int j = i + 1; j <= last; ++j)
          ASSERT_NEAR(distance(chain.at(i), chain.at(j)),
                      distance(before[static_cast<std::size_t>(i)], before[static_cast<std::size_t>(j)]), 1e-9);
      const node step{chain.at(first).x - before[static_cast<std::size_t>(first)].x,
                      chain.at(first).y - before[static_cast<std::size_t>(first)].y,
                      chain.at(first).z - before[static_cast<std::size_t>(first)].z};
      bool translated = std::fabs(step.x) <= 1.0 && std::fabs(step.y) <= 1.0 && std::fabs(step.z) <= 1.0;
      for (int i = first; translated && i <= last; ++i)
        translated = chain.at(i).x - before[static_cast<std::size_t>(i)].x == step.x &&
                     chain.at(i).y - before[static_cast<std::size_t>(i)].y == step.y &&
                     chain.at(i).z - before[static_cast<std::size_t>(i)].z == step.z;
      if (translated) {
        ++translations;
      } else {
        // An end turned about its neighbour: the end and that neighbour rigid
        // (beads on the turn's axis stay where they were).
        auto rigid = [&](int from, int to) {
          for (int i = from; i <= to; ++i)
            for (int j = i + 1; j <= to; ++j)
              if (std::fabs(distance(chain.at(i), chain.at(j)) -
                            distance(before[static_cast<std::size_t>(i)], before[static_cast<std::size_t>(j)])) > 1e-9)
                return false;
          return true;
        };
        ASSERT_TRUE((last + 1 < n && rigid(0, last + 1)) || (first > 0 && rigid(first - 1, n - 1)));
        ++turns;
      }
    }
    // The chain: no shared point, links within the limit, inside the bound.
    std::set<std::tuple<double, double, double>> points;
    for (int i = 0; i < n; ++i) {
      const node& p = chain.at(i);
      ASSERT_TRUE(points.emplace(p.x, p.y, p.z).second) << "two beads on one point";
      ASSERT_TRUE(p.x >= 0.0 && p.x < 5.0 * n && p.y >= 0.0 && p.y < 5.0 * n && p.z >= 0.0 && p.z < 5.0 * n);
      if (i > 0) {
        ASSERT_LE(distance(p, chain.at(i - 1)), link_limit + 1e-9);
      }
    }
    const double full = cost.total(chain, n);
    worst_total = std::max(worst_total, std::fabs(current - full) / std::max(1.0, std::fabs(full)));
    if (t % 101 == 0) {
      // A single-bead trial read from the kept row sums against the change afresh.
      const int index = t % n;
      const node& p = chain.at(index);
      const double exact = cost.change(chain, n, index, p.x + 1.0, p.y, p.z - 1.0);
      const MoveScore score = cost.score(chain, n, index, p.x + 1.0, p.y, p.z - 1.0, kept);
      worst_change = std::max(worst_change, std::fabs(score.new_cost - score.old_cost - exact) /
                                                std::max(1.0, std::fabs(full) / n));
      cost.keep(chain, score.old_cost, kept);
    }
    if (t % 500 == 0) temperature *= 0.8;
  }
  EXPECT_LT(worst_total, 1e-9);
  EXPECT_LT(worst_change, 1e-9);
  EXPECT_GT(translations, 1000);
  EXPECT_GT(turns, 100);
  EXPECT_GT(refused, 1000);
}

TEST(StretchMoves, ACountFitsCurrentCostFollowsItsChain) {
  // Through the model's trials: single beads and stretches mixed, the cost
  // the model keeps against the chain's total afresh, and moves of several
  // beads at once among the kept ones while the chain is hot enough.
  const int n = 50;
  std::mt19937_64 draw(23);
  auto restraints =
      make_restraints(n, Matrix(), Matrix(), 0, ContactData{0, {}}, 2.0, CostSettings{}, sparse_counts(n, 80, draw));
  const CountCost& cost = restraints.coarse->count_cost();
  ASSERT_GT(stretch_moves_for(cost).share, 0u);
  ModelSettings settings;
  settings.lattice_size = 5 * n;
  settings.d1 = 24.0;
  settings.temperature = 10.0 * cost.row_weight();
  Simulation model(restraints, settings, 3);
  for (int i = 0; i < n; ++i) model.state.chain.append_node(50.0 + 3.0 * i, 120.0, 120.0);
  model.state.current_cost = cost.total(model.state.chain, n);
  double worst = 0.0;
  int several = 0;
  std::vector<node> before(static_cast<std::size_t>(n));
  for (int t = 0; t < 30000; ++t) {
    for (int i = 0; i < n; ++i) before[static_cast<std::size_t>(i)] = model.state.chain.at(i);
    model.simulate_once(CostKind::counts, ChainId::coarse);
    int moved = 0;
    for (int i = 0; i < n; ++i) moved += distance(model.state.chain.at(i), before[static_cast<std::size_t>(i)]) != 0.0;
    several += moved > 1;
    if (t % 1000 == 0) model.state.temperature *= 0.9;
    if (t % 89 == 0) {
      const double full = cost.total(model.state.chain, n);
      worst = std::max(worst, std::fabs(model.state.current_cost - full) / std::max(1.0, std::fabs(full)));
    }
  }
  EXPECT_LT(worst, 1e-9);
  EXPECT_GT(several, 300);
  // Cooler than the stretch trials' least temperature: single beads only.
  model.state.temperature = 0.99 * stretch_moves_for(cost).least_temperature;
  int several_cold = 0;
  for (int t = 0; t < 5000; ++t) {
    for (int i = 0; i < n; ++i) before[static_cast<std::size_t>(i)] = model.state.chain.at(i);
    model.simulate_once(CostKind::counts, ChainId::coarse);
    int moved = 0;
    for (int i = 0; i < n; ++i) moved += distance(model.state.chain.at(i), before[static_cast<std::size_t>(i)]) != 0.0;
    several_cold += moved > 1;
  }
  EXPECT_EQ(several_cold, 0);
}

}  // namespace
