// Tests of the Metropolis move: each branch of one call (no candidate, no
// rise, a rise at a tiny temperature, a cost that is not a number), the exact
// restore of an undone move, the temperature read afresh, and stage 2 moving
// the fine chain with the pair-potential cost.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "support/model_fixture.h"

namespace {

using fixture::Bead;

// Bit patterns of a chain's coordinates, for an exact comparison.
std::vector<std::uint64_t> bits_of(const Double_list& list) {
  std::vector<std::uint64_t> out;
  for (const Bead& b : fixture::beads_of(list))
    for (double v : b) {
      std::uint64_t u;
      std::memcpy(&u, &v, sizeof u);
      out.push_back(u);
    }
  return out;
}

double chebyshev(const Bead& a, const Bead& b) {
  return std::max({std::fabs(a[0] - b[0]), std::fabs(a[1] - b[1]), std::fabs(a[2] - b[2])});
}

TEST(Metropolis, WithoutACandidateNothingChangesAndOneNumberIsDrawn) {
  // Beads 3 apart with a link limit of 0.5: no neighbouring point qualifies.
  for (int cost_mode : {0, 1}) {
    SCOPED_TRACE(cost_mode);
    fixture::ModelSetup setup;
    setup.beads = {{4, 4, 4}, {7, 4, 4}, {7, 7, 4}};
    setup.d1 = 0.5;
    setup.seed = 5;
    auto model = fixture::build_model(setup);
    model->state.current_cost = 123.25;
    const auto before = bits_of(model->state.chain);
    Random expected(5);
    for (int call = 0; call < 50; ++call) {
      EXPECT_FALSE(model->simulate_once(cost_mode, 0));
      expected.draw();
    }
    EXPECT_EQ(bits_of(model->state.chain), before);
    EXPECT_EQ(model->state.current_cost, 123.25);
    EXPECT_EQ(model->state.rng.draw(), expected.draw());
  }
}

TEST(Metropolis, AMoveThatLeavesTheCostUnchangedIsKeptWithoutAThirdDraw) {
  // Eight beads on the corners of a cube of edge 37 (the lattice bound is
  // 40): in ten moves no pair comes within the cut-off, so old and new cost
  // are both 0. Even at temperature 0 every move is kept.
  fixture::ModelSetup setup;
  setup.beads = {{1, 1, 1}, {38, 1, 1}, {38, 38, 1}, {1, 38, 1}, {1, 38, 38}, {38, 38, 38}, {38, 1, 38}, {1, 1, 38}};
  setup.d1 = 60.0;
  setup.temperature = 0.0;
  setup.seed = 8;
  auto model = fixture::build_model(setup);
  Random expected(8);
  for (int call = 0; call < 10; ++call) {
    SCOPED_TRACE(call);
    const std::vector<Bead> before = fixture::beads_of(model->state.chain);
    model->state.current_cost = 5.0;
    ASSERT_TRUE(model->simulate_once(0, 0));
    const std::vector<Bead> after = fixture::beads_of(model->state.chain);
    EXPECT_EQ(model->state.current_cost, 0.0);
    // Exactly one bead moved, by one lattice step.
    int moved = 0;
    double step = 0.0;
    for (std::size_t k = 0; k < before.size(); ++k) {
      moved += after[k] != before[k];
      step += chebyshev(after[k], before[k]);
    }
    EXPECT_EQ(moved, 1);
    EXPECT_EQ(step, 1.0);
    expected.draw();
    expected.draw();
  }
  EXPECT_EQ(model->state.rng.draw(), expected.draw());
}

TEST(Metropolis, RisesAreUndoneAtATinyTemperatureAndTheCostIsThisCallsOldCost) {
  // Two beads 9 apart, next to the potential's minimum at 8.976: every move
  // of either bead raises its cost. exp(-delta / 1e-300) underflows to 0.
  fixture::ModelSetup setup;
  setup.beads = {{0, 4, 4}, {9, 4, 4}};
  setup.d1 = 20.0;
  setup.temperature = 1e-300;
  auto model = fixture::build_model(setup);
  const auto before = bits_of(model->state.chain);
  const fixture::Reference old_cost = fixture::reference_cost1(fixture::beads_of(model->state.chain), 1, fixture::zeros(2),
                                                               fixture::zeros(2), 2, 8.0, 0.7);
  for (int call = 0; call < 200; ++call) {
    model->state.current_cost = -1.0;
    ASSERT_FALSE(model->simulate_once(0, 0)) << "call " << call;
    ASSERT_TRUE(fixture::matches(old_cost, model->state.current_cost, 1e-12)) << "call " << call;
  }
  EXPECT_EQ(bits_of(model->state.chain), before);

  // The temperature is read afresh at every call: at 1e300 every rise passes.
  model->state.temperature = 1e300;
  EXPECT_TRUE(model->simulate_once(0, 0));
  EXPECT_NE(bits_of(model->state.chain), before);
}

TEST(Metropolis, ARiseIsKeptWithProbabilityExpOfMinusItsSizeOverT) {
  // Two beads 9 apart on a lattice of edge 10: each has 17 candidates, every
  // one a rise. The chain is put back after every kept move, so each call
  // starts from the same state; the expected share of kept moves is the mean
  // of exp(-delta / T) over the 34 equally likely (bead, candidate) choices.
  const std::vector<Bead> start = {{0, 4, 4}, {9, 4, 4}};
  fixture::ModelSetup setup;
  setup.beads = start;
  setup.d1 = 20.0;
  setup.seed = 77;
  const double old_cost = fixture::plain_potential(9.0, 8.0);
  for (double temperature : {20.0, 150.0}) {
    SCOPED_TRACE(temperature);
    setup.temperature = temperature;
    auto model = fixture::build_model(setup);
    double expected = 0.0;
    int choices = 0;
    for (int b = 0; b < 2; ++b) {
      const Bead& o = start[static_cast<std::size_t>(b)];
      const Bead& other = start[static_cast<std::size_t>(1 - b)];
      for (int i = -1; i <= 1; ++i)
        for (int j = -1; j <= 1; ++j)
          for (int k = -1; k <= 1; ++k) {
            const Bead p{o[0] + i, o[1] + j, o[2] + k};
            if ((i == 0 && j == 0 && k == 0) || p[0] < 0 || p[0] >= 10) continue;
            const double rise = fixture::plain_potential(fixture::plain_distance(p, other), 8.0) - old_cost;
            ASSERT_GT(rise, 0.0);
            expected += std::exp(-rise / temperature);
            ++choices;
          }
    }
    ASSERT_EQ(choices, 34);
    expected /= choices;
    const int calls = 20000;
    int kept = 0;
    for (int call = 0; call < calls; ++call) {
      if (!model->simulate_once(0, 0)) continue;
      ++kept;
      for (int k = 0; k < 2; ++k) {
        const Bead& b = start[static_cast<std::size_t>(k)];
        model->state.chain.set_value(k + 1, b[0], b[1], b[2]);
      }
    }
    const double share = static_cast<double>(kept) / calls;
    const double sd = std::sqrt(expected * (1 - expected) / calls);
    EXPECT_GT(expected, 0.05);
    EXPECT_NEAR(share, expected, 5 * sd);
  }
}

TEST(Metropolis, AMoveOntoAnotherBeadIsUndoneUnderThePairPotential) {
  // Adjacent beads with a link limit of 0: each bead's only candidate is the
  // other bead's point, where cost 1 is not a number. Even a huge temperature
  // does not keep it.
  fixture::ModelSetup setup;
  setup.beads = {{5, 5, 5}, {6, 5, 5}};
  setup.d1 = 0.0;
  setup.temperature = 1e300;
  auto model = fixture::build_model(setup);
  const auto before = bits_of(model->state.chain);
  const double at_one = fixture::plain_potential(1.0, 8.0);
  for (int call = 0; call < 50; ++call) {
    model->state.current_cost = -1.0;
    ASSERT_FALSE(model->simulate_once(0, 0)) << "call " << call;
    ASSERT_NEAR(model->state.current_cost, at_one, 1e-12 * at_one) << "call " << call;
  }
  EXPECT_EQ(bits_of(model->state.chain), before);

  // The restraint cost has no such singularity: the move is scored and kept.
  ASSERT_TRUE(model->simulate_once(1, 0));
  const std::vector<Bead> after = fixture::beads_of(model->state.chain);
  EXPECT_EQ(after[0], after[1]);
  EXPECT_TRUE(fixture::matches(fixture::reference_cost2(after, 2, fixture::zeros(2), fixture::zeros(2), {}),
                               model->state.current_cost, 1e-12));
}

TEST(Metropolis, StageTwoMovesTheFineChainWithThePairPotential) {
  // Fine beads with non-whole coordinates, 9 apart (the fine bound is 10, so
  // the second bead can only move down in z): every move is a rise and is
  // undone at a tiny temperature; the undo restores every bit. The cost mode
  // makes no difference. The coarse chain has three beads, so a move that
  // took the coarse count for the fine chain would read a third fine bead.
  for (int cost_mode : {0, 1, 2}) {
    SCOPED_TRACE(cost_mode);
    fixture::ModelSetup setup;
    setup.beads = {{0, 0, 0}, {3, 0, 0}, {6, 0, 0}};
    setup.fine_beads = {{1.1, 1.3, 1.7}, {1.1, 1.3, 10.7}};
    setup.fine_bead_count = 2;
    setup.d1 = 20.0;
    setup.temperature = 1e-300;
    auto model = fixture::build_model(setup);
    const auto coarse = bits_of(model->state.chain);
    const auto fine = bits_of(model->state.fine_chain);
    const fixture::Reference old_cost = fixture::reference_cost1(fixture::beads_of(model->state.fine_chain), 1,
                                                                 fixture::zeros(2), fixture::zeros(2), 2, 8.0, 0.7);
    for (int call = 0; call < 100; ++call) {
      ASSERT_FALSE(model->simulate_once(cost_mode, 2)) << "call " << call;
      ASSERT_TRUE(fixture::matches(old_cost, model->state.current_cost, 1e-12)) << "call " << call;
    }
    EXPECT_EQ(bits_of(model->state.fine_chain), fine);
    EXPECT_EQ(bits_of(model->state.chain), coarse);

    // At a huge temperature the fine bead moves; the coarse chain stays.
    model->state.temperature = 1e300;
    const std::vector<Bead> before = fixture::beads_of(model->state.fine_chain);
    ASSERT_TRUE(model->simulate_once(cost_mode, 2));
    const std::vector<Bead> after = fixture::beads_of(model->state.fine_chain);
    EXPECT_NEAR(chebyshev(after[0], before[0]) + chebyshev(after[1], before[1]), 1.0, 1e-12);
    EXPECT_EQ(bits_of(model->state.chain), coarse);
    const int moved = after[0] != before[0] ? 1 : 2;
    for (double v : after[static_cast<std::size_t>(moved - 1)]) EXPECT_LT(v, 5.0 * 2);  // the fine bound
    EXPECT_TRUE(fixture::matches(
        fixture::reference_cost1(after, moved, fixture::zeros(2), fixture::zeros(2), 2, 8.0, 0.7),
        model->state.current_cost, 1e-12));
  }
}

}  // namespace

namespace {

// With the move cache and without it, the same seed gives the same trials:
// the same kept moves, the same chain, the same cost within rounding. The
// temperature swings so that the cache is engaged, dropped and engaged
// again, and beads are moved from outside now and then.
TEST(Metropolis, TheMoveCacheMakesTheSameMovesAsScanningAtEveryTrial) {
  for (int stage : {0, 2}) {
    SCOPED_TRACE(stage);
    std::unique_ptr<Simulation> models[2];
    for (int m = 0; m < 2; ++m) {
      fixture::ModelSetup setup;
      setup.bead_count = 150;
      setup.fine_bead_count = 150;
      setup.seed = 99;
      models[m] = fixture::build_model(setup);
      models[m]->state.keep_move_cache = m == 0;
      while (!models[m]->rand_initialize()) {
      }
      for (int k = 0; k < 150; ++k) {
        const node& b = models[m]->state.chain.at(k);
        models[m]->state.fine_chain.append_node(b.x, b.y, b.z);
      }
    }
    Simulation& cached = *models[0];
    Simulation& direct = *models[1];
    ASSERT_EQ(bits_of(cached.state.chain), bits_of(direct.state.chain));
    const Double_list& list = stage == 2 ? cached.state.fine_chain : cached.state.chain;
    const Double_list& other = stage == 2 ? direct.state.fine_chain : direct.state.chain;
    for (int trial = 1; trial <= 60000; ++trial) {
      if (trial % 15000 == 1) {
        const double t = trial <= 15000 || trial > 30000 ? 5.0 : 1e9;
        cached.state.temperature = direct.state.temperature = t;
      }
      if (trial % 7000 == 0) {
        const double p = static_cast<double>(trial % 150 + 1);
        const double x = list.get_x_value(p) + 1.0;
        (stage == 2 ? cached.state.fine_chain : cached.state.chain).set_value(p, x, list.get_y_value(p), list.get_z_value(p));
        (stage == 2 ? direct.state.fine_chain : direct.state.chain).set_value(p, x, other.get_y_value(p), other.get_z_value(p));
      }
      const bool a = cached.simulate_once(0, stage), b = direct.simulate_once(0, stage);
      ASSERT_EQ(a, b) << "trial " << trial;
      if (std::isnan(direct.state.current_cost)) {
        ASSERT_TRUE(std::isnan(cached.state.current_cost)) << "trial " << trial;
      } else {
        ASSERT_NEAR(cached.state.current_cost, direct.state.current_cost, 1e-9 * std::max(1.0, std::fabs(direct.state.current_cost)))
            << "trial " << trial;
      }
    }
    EXPECT_EQ(bits_of(list), bits_of(other));
  }
}

}  // namespace

namespace {

// A batch of trials may settle a trial from the beads near the move; it must
// make the same draws and the same moves as single calls. Batches of several
// sizes at temperatures where most trials settle, where few do and where
// none is kept; the cost after each batch is that of the last scored trial.
TEST(Metropolis, ABatchMakesTheSameMovesAsSingleCalls) {
  std::unique_ptr<Simulation> models[2];
  for (auto& model : models) {
    fixture::ModelSetup setup;
    setup.bead_count = 400;
    setup.fine_bead_count = 400;
    setup.seed = 5;
    model = fixture::build_model(setup);
    while (!model->rand_initialize()) {
    }
    for (int k = 0; k < 400; ++k) {
      const node& b = model->state.chain.at(k);
      model->state.fine_chain.append_node(b.x, b.y, b.z);
    }
  }
  Simulation& batched = *models[0];
  Simulation& single = *models[1];
  const long long sizes[] = {1, 2, 7, 300, 5000, 20000};
  long long trials = 0;
  for (double t : {0.1, 1e-300, 1e9, 0.0, -1.0, 0.1}) {
    batched.state.temperature = single.state.temperature = t;
    for (long long size : sizes) {
      SCOPED_TRACE("temperature " + std::to_string(t) + ", batch of " + std::to_string(size));
      const long long kept = batched.simulate_many(0, 2, size);
      long long single_kept = 0;
      for (long long k = 0; k < size; ++k) single_kept += single.simulate_once(0, 2);
      trials += size;
      ASSERT_EQ(kept, single_kept);
      ASSERT_EQ(bits_of(batched.state.fine_chain), bits_of(single.state.fine_chain)) << "after " << trials << " trials";
      ASSERT_EQ(batched.state.rng.peek(0), single.state.rng.peek(0));
      ASSERT_NEAR(batched.state.current_cost, single.state.current_cost, 1e-9 * std::max(1.0, std::fabs(single.state.current_cost)));
    }
  }
}

}  // namespace

namespace {

// Once the coarse restraints are released (the two-stage run does so before
// the expansion), the fine chain still moves, and scoring the coarse chain
// ends the run with a message instead of reading matrices that are gone.
TEST(Metropolis, TheCoarseChainIsNotScoredAfterItsRestraintsAreReleased) {
  for (int cost_mode : {0, 1}) {
    SCOPED_TRACE(cost_mode);
    fixture::ModelSetup setup;
    setup.beads = {{0, 0, 0}, {3, 0, 0}, {6, 0, 0}};
    setup.fine_beads = {{0, 0, 0}, {3, 0, 0}};
    auto model = fixture::build_model(setup);
    const std::weak_ptr<const CoarseRestraints> coarse = model->coarse;
    model->release_coarse_restraints();
    EXPECT_TRUE(coarse.expired());  // the model held them alone: they are freed
    model->simulate_many(cost_mode, 2, 50);
    EXPECT_DEATH(model->simulate_once(cost_mode, 0),
                 "Internal error: the coarse chain was scored after its restraints were released");
  }
}

}  // namespace
