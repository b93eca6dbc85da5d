// Tests of the pair-potential cost (cost 1): the potential's worked values,
// calculate_cost1 against a brute-force sum over all other beads with the
// dense matrices (lattice and non-whole chains, pairs at exactly 16 and at 0,
// pairs that count twice), on both chains, and the cost of the moved bead
// that the Metropolis move leaves in current_cost.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "restraints/delta_matrix.h"
#include "restraints/pair_potential.h"
#include "support/model_fixture.h"

namespace {

using fixture::Bead;

TEST(PairPotential, WorkedValues) {
  for (double delta0 : {8.0, 1.0, 2.5}) {
    SCOPED_TRACE(delta0);
    const double depth = -10.0 * delta0 * delta0;
    EXPECT_NEAR(lennard_jones(8.976, delta0), depth, 1e-12 * std::fabs(depth));
    // Not shifted at the cut-off: about -39 at exactly 16 with delta0 = 8.
    const double at16 = lennard_jones(16.0, delta0);
    EXPECT_NEAR(at16, fixture::plain_potential(16.0, delta0), 1e-12 * std::fabs(at16));
    EXPECT_LT(at16, 0.0);
    EXPECT_EQ(lennard_jones(std::nextafter(16.0, 100.0), delta0), 0.0);
    EXPECT_EQ(lennard_jones(16.5, delta0), 0.0);
    EXPECT_EQ(lennard_jones(1e300, delta0), 0.0);
    EXPECT_EQ(lennard_jones(std::numeric_limits<double>::infinity(), delta0), 0.0);
    EXPECT_TRUE(std::isnan(lennard_jones(0.0, delta0)));
    // Steeply repulsive inside the well, attractive beyond it.
    EXPECT_GT(lennard_jones(7.0, delta0), 0.0);
    EXPECT_LT(lennard_jones(12.0, delta0), 0.0);
  }
  EXPECT_GT(lennard_jones(16.0, 8.0), -40.0);
  EXPECT_LT(lennard_jones(16.0, 8.0), -38.0);
}

TEST(PairPotential, TheTableOfSquaredDistancesEqualsThePotential) {
  PairPotential table(8.0);
  std::vector<double> squared;
  for (int d2 = 0; d2 <= 300; ++d2) squared.push_back(d2);
  for (double d2 : {0.25, 63.9, 80.5676, 255.99, 256.0000001, 256.25, 256.5, 256.6, 1e9}) squared.push_back(d2);
  for (double d2 : squared) {
    SCOPED_TRACE(d2);
    const double d = std::sqrt(d2);
    const double expected = fixture::plain_potential(d, 8.0);
    if (std::isnan(expected)) {
      EXPECT_TRUE(std::isnan(table.of_squared(d2)));
    } else {
      EXPECT_NEAR(table.of_squared(d2), expected, 1e-12 * fixture::plain_potential_scale(d, 8.0));
    }
  }
}

// Symmetric matrices whose pairs fall into every class: contacts, capped
// non-contacts (delta exactly 1), deltas above, at and below theta1, and an
// entry that passes no test.
void random_matrices(int n, std::mt19937_64& rng, Matrix& contacts, Matrix& delta) {
  contacts = fixture::zeros(n);
  delta = fixture::zeros(n);
  const double deltas[] = {0.0, 0.0, 0.3, 0.7, 0.85, 0.99, 1.0};
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j) {
      double c = 0.0, t = 0.0;
      const unsigned pick = static_cast<unsigned>(rng() % 12);
      if (pick == 0) c = 1.0;
      else if (pick == 1 && rng() % 8 == 0) c = 0.5;  // passes no test
      else t = deltas[rng() % 7];
      const std::size_t a = static_cast<std::size_t>(i), b = static_cast<std::size_t>(j);
      contacts[a][b] = contacts[b][a] = c;
      delta[a][b] = delta[b][a] = t;
    }
}

std::vector<Bead> random_chain(int n, bool whole, double extent, std::mt19937_64& rng) {
  std::vector<Bead> out;
  for (int k = 0; k < n; ++k) {
    Bead b;
    for (double& v : b) {
      v = whole ? static_cast<double>(rng() % static_cast<std::uint64_t>(extent))
                : std::uniform_real_distribution<double>(0.0, extent)(rng);
    }
    out.push_back(b);
  }
  return out;
}

TEST(PairPotential, Cost1EqualsTheSumOverEveryOtherBead) {
  struct Case {
    const char* name;
    int beads;
    bool whole;      // lattice coordinates
    double extent;   // coordinates in [0, extent)
    double theta1;
    int count_less;  // count = beads - count_less
    bool plain;      // all-zero matrices (every pair counts once)
    int off_lattice = 0;  // beads moved off the lattice by half a unit
  };
  const Case cases[] = {
      {"lattice, dense (beads on one point)", 40, true, 12, 0.7, 0, false},
      {"lattice, spread", 60, true, 60, 0.7, 0, false},
      {"lattice, plain matrices, dense", 40, true, 12, 0.7, 0, true},
      {"lattice, plain matrices, spread", 60, true, 60, 0.7, 0, true},
      {"lattice, theta1 1 (capped pairs twice)", 40, true, 20, 1.0, 0, false},
      {"non-whole", 50, false, 30, 0.7, 0, false},
      {"non-whole, plain matrices", 50, false, 30, 0.7, 0, true},
      {"non-whole, theta1 1.5", 50, false, 30, 1.5, 0, false},
      {"count below the chain's size", 40, true, 20, 0.7, 7, false},
      {"count below the chain's size, plain matrices", 40, true, 20, 0.7, 7, true},
      {"lattice with a few beads off it, plain matrices", 60, true, 14, 0.7, 0, true, 5},
  };
  std::mt19937_64 rng(424242);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fixture::ModelSetup setup;
    setup.beads = random_chain(c.beads, c.whole, c.extent, rng);
    // Pairs at exactly 16 and just beyond.
    setup.beads[1] = {setup.beads[0][0] + 16.0, setup.beads[0][1], setup.beads[0][2]};
    setup.beads[2] = {setup.beads[0][0], setup.beads[0][1] - 16.0, setup.beads[0][2] + 1.0};
    setup.beads[5] = setup.beads[4];  // two beads on one point
    for (int k = 0; k < c.off_lattice; ++k) setup.beads[static_cast<std::size_t>(10 + 7 * k)][k % 3] += 0.5;
    random_matrices(c.beads, rng, setup.contacts, setup.delta);
    if (c.plain) setup.contacts = setup.delta = fixture::zeros(c.beads);
    setup.theta1 = c.theta1;
    auto model = fixture::build_model(setup);
    const int count = c.beads - c.count_less;
    int nan_seen = 0;
    for (int b = 1; b <= count; ++b) {
      SCOPED_TRACE(b);
      fixture::Reference ref =
          fixture::reference_cost1(setup.beads, b, setup.contacts, setup.delta, count, setup.delta0, c.theta1);
      nan_seen += std::isnan(ref.value);
      EXPECT_TRUE(fixture::matches(ref, model->calculate_cost1(b, 1, count), 1e-12));
    }
    if (c.extent <= 12) {
      EXPECT_GT(nan_seen, 0) << "the dense case should put beads on one point";
    }
  }
}

TEST(PairPotential, WorkedPairCosts) {
  struct Case {
    const char* name;
    double c, t, theta1;
    double distance;
    double expected;  // in units of the well depth 10 x delta0^2 = 640
  };
  const double l16 = fixture::plain_potential(16.0, 8.0) / 640.0;
  const Case cases[] = {
      {"far pair at the minimum", 0, 0, 0.7, 8.976, -1},
      {"contact at the minimum", 1, 0, 0.7, 8.976, -1},
      {"capped non-contact, theta1 0.7", 0, 1, 0.7, 8.976, -1},
      {"capped non-contact, theta1 1: twice", 0, 1, 1.0, 8.976, -2},
      {"capped non-contact, theta1 2: twice", 0, 1, 2.0, 8.976, -2},
      {"near pair", 0, 0.9, 0.7, 8.976, -1},
      {"entry that passes no test", 0.5, 0, 0.7, 8.976, 0},
      {"at exactly 16", 0, 0, 0.7, 16.0, l16},
      {"just beyond 16", 0, 0, 0.7, std::nextafter(16.0, 17.0), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fixture::ModelSetup setup;
    setup.beads = {{0, 0, 0}, {c.distance, 0, 0}};
    setup.contacts = {{0, c.c}, {c.c, 0}};
    setup.delta = {{0, c.t}, {c.t, 0}};
    setup.theta1 = c.theta1;
    auto model = fixture::build_model(setup);
    for (int b : {1, 2}) {
      EXPECT_NEAR(model->calculate_cost1(b, 1, 2), 640.0 * c.expected, 1e-9);
    }
  }
  // A chain of one bead, and a bead whose others all lie beyond 16, cost 0.
  fixture::ModelSetup one;
  one.beads = {{3, 3, 3}};
  EXPECT_EQ(fixture::build_model(one)->calculate_cost1(1, 1, 1), 0.0);
  fixture::ModelSetup apart;
  apart.beads = {{0, 0, 0}, {17, 0, 0}, {0, 0, 40}};
  EXPECT_EQ(fixture::build_model(apart)->calculate_cost1(1, 1, 3), 0.0);
}

TEST(PairPotential, TheFineChainIsScoredWithItsOwnRestraints) {
  // The fine restraints come as contacts; their dense matrices are built
  // here with the delta matrix builder, as the run would build them.
  struct Case {
    double theta1;
    double width;
  };
  const Case cases[] = {{0.7, 2.0}, {1.0, 2.0}, {1.0, 40.0}};
  std::mt19937_64 rng(77);
  const int n = 40;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "theta1 " << c.theta1 << ", width " << c.width);
    fixture::ModelSetup setup;
    setup.beads = {{0, 0, 0}, {3, 0, 0}};
    setup.fine_beads = random_chain(n, false, 25, rng);
    setup.fine_contacts = ContactData{n, {{0, 5}, {1, 2}, {3, 30}, {10, 11}, {12, 14}, {20, 39}}};
    setup.fine_delta_width = c.width;
    setup.theta1 = c.theta1;
    auto model = fixture::build_model(setup);
    Matrix contacts = fixture::zeros(n);
    for (auto [i, j] : setup.fine_contacts.pairs) {
      contacts[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = 1.0;
      contacts[static_cast<std::size_t>(j)][static_cast<std::size_t>(i)] = 1.0;
    }
    Matrix delta = calculate_t1(n, contacts, c.width);
    int capped = 0;
    for (int i = 0; i < n; ++i)
      for (int j = i + 1; j < n; ++j)
        capped += contacts[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] == 0.0 &&
                  delta[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] == 1.0;
    if (c.width == 40.0) {
      EXPECT_GT(capped, 0) << "the wide case should cap some deltas";
    }
    for (int b = 1; b <= n; ++b) {
      SCOPED_TRACE(b);
      fixture::Reference ref = fixture::reference_cost1(setup.fine_beads, b, contacts, delta, n, 8.0, c.theta1);
      EXPECT_TRUE(fixture::matches(ref, model->calculate_cost1(b, 2, n), 1e-12));
    }
  }
}

// The bead that a kept move moved: the only one whose coordinates changed.
int moved_bead(const std::vector<Bead>& before, const std::vector<Bead>& after) {
  int moved = 0;
  for (std::size_t k = 0; k < before.size(); ++k)
    if (before[k] != after[k]) moved = static_cast<int>(k) + 1;
  return moved;
}

TEST(PairPotential, TheMetropolisMoveLeavesTheCostOfTheScoredBead) {
  // Cost mode 0 on a grown lattice chain: after a kept move current_cost is
  // the cost of the moved bead in the new state; after an undone one, the
  // cost of some bead in the unchanged state.
  struct Case {
    double theta1;
    std::uint64_t seed;
  };
  const Case cases[] = {{0.7, 11}, {1.0, 12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.theta1);
    const int n = 40;
    std::mt19937_64 rng(c.seed);
    fixture::ModelSetup setup;
    setup.bead_count = n;
    random_matrices(n, rng, setup.contacts, setup.delta);
    setup.theta1 = c.theta1;
    setup.temperature = 50.0;
    setup.seed = c.seed;
    auto model = fixture::build_model(setup);
    while (!model->rand_initialize()) {
    }
    int kept = 0, undone = 0;
    std::vector<Bead> before = fixture::beads_of(model->state.chain);
    for (int call = 0; call < 3000; ++call) {
      const double cost_before = model->state.current_cost;
      const bool was_kept = model->simulate_once(0, 0);
      const std::vector<Bead> after = fixture::beads_of(model->state.chain);
      if (was_kept) {
        ++kept;
        const int b = moved_bead(before, after);
        ASSERT_GT(b, 0);
        fixture::Reference ref =
            fixture::reference_cost1(after, b, setup.contacts, setup.delta, n, setup.delta0, c.theta1);
        ASSERT_TRUE(fixture::matches(ref, model->state.current_cost, 1e-12)) << "call " << call;
      } else {
        ASSERT_EQ(after, before) << "call " << call;
        if (model->state.current_cost == cost_before) continue;  // possibly no candidate
        ++undone;
        bool some_bead = false;
        for (int b = 1; b <= n && !some_bead; ++b)
          some_bead = fixture::matches(
              fixture::reference_cost1(after, b, setup.contacts, setup.delta, n, setup.delta0, c.theta1),
              model->state.current_cost, 1e-12);
        ASSERT_TRUE(some_bead) << "call " << call;
      }
      before = after;
    }
    EXPECT_GT(kept, 100);
    EXPECT_GT(undone, 10);
  }
}

}  // namespace
