// Tests of the restraint cost (cost 2): calculate_cost2 against a brute-force
// sum over every pair with the dense matrices, its worked pair values, and
// the whole-chain cost that the Metropolis move keeps in current_cost over
// many moves in cost mode 1.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "support/model_fixture.h"

namespace {

using fixture::Bead;

// About one pair in ten is a contact and keeps a delta of 0, so it counts through the contact
// matrix alone. The other pairs draw a delta from the list, where 0.999 and 1.0 sit on either side
// of the cap. Both matrices come out symmetric with a zero diagonal, and the caller's generator
// moves on.
void random_matrices(int n, std::mt19937_64& rng, Matrix& contacts, Matrix& delta) {
  contacts = fixture::zeros(n);
  delta = fixture::zeros(n);
  const double deltas[] = {0.0, 0.0, 0.0, 0.2, 0.7, 0.75, 0.9, 0.999, 1.0};
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j) {
      double c = 0.0, t = 0.0;
      if (rng() % 10 == 0) c = 1.0;
      else t = deltas[rng() % 9];
      const std::size_t a = static_cast<std::size_t>(i), b = static_cast<std::size_t>(j);
      contacts[a][b] = contacts[b][a] = c;
      delta[a][b] = delta[b][a] = t;
    }
}

// Hands the reference sum the same settings the model was built with; a setting left out here
// would make the two costs differ.
fixture::RestraintParams params_of(const fixture::ModelSetup& s) {
  fixture::RestraintParams p;
  p.delta0 = s.delta0;
  p.theta1 = s.theta1;
  p.mu1 = s.mu1;
  p.rho = s.rho;
  p.beta = s.beta;
  p.phi = s.phi;
  p.tau = s.tau;
  return p;
}

TEST(RestraintCost, Cost2EqualsTheSumOverEveryPair) {
  struct Case {
    const char* name;
    bool whole;
    // Whole coordinates run from 0 to extent - 1; the others spread from -extent to extent.
    double extent;
    fixture::RestraintParams p;
  };
  fixture::RestraintParams defaults;
  fixture::RestraintParams wide = defaults;
  wide.theta1 = 1.0;  // capped non-contacts count as contact and far pairs
  fixture::RestraintParams other;
  other.delta0 = 5.5;
  other.theta1 = 0.5;
  other.mu1 = 7.0;
  other.rho = 2.0;
  other.beta = 3.0;
  other.phi = 0.4;
  other.tau = 2.5;
  const Case cases[] = {
      {"lattice, defaults, beads on shared points", true, 10, defaults},
      {"lattice, defaults, spread", true, 80, defaults},
      {"lattice, theta1 1", true, 30, wide},
      {"non-whole, other settings", false, 40, other},
      {"non-whole, far apart", false, 5000, defaults},
  };
  // The generator is shared by all cases, so inserting a case changes the beads and matrices of
  // those after it.
  std::mt19937_64 rng(99);
  const int n = 45;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fixture::ModelSetup setup;
    for (int k = 0; k < n; ++k) {
      Bead b;
      for (double& v : b)
        v = c.whole ? static_cast<double>(rng() % static_cast<std::uint64_t>(c.extent))
                    : std::uniform_real_distribution<double>(-c.extent, c.extent)(rng);
      setup.beads.push_back(b);
    }
    random_matrices(n, rng, setup.contacts, setup.delta);
    setup.delta0 = c.p.delta0, setup.theta1 = c.p.theta1, setup.mu1 = c.p.mu1, setup.rho = c.p.rho;
    setup.beta = c.p.beta, setup.phi = c.p.phi, setup.tau = c.p.tau;
    auto model = fixture::build_model(setup);
    const fixture::Reference ref = fixture::reference_cost2(setup.beads, n, setup.contacts, setup.delta, c.p);
    // The bead argument does not enter the value.
    for (double bead : {1.0, 2.0, 45.0, 17.5}) EXPECT_TRUE(fixture::matches(ref, model->calculate_cost2(bead), 1e-12));
    // A bead moved from outside is seen at once.
    setup.beads[7] = {setup.beads[3][0], setup.beads[3][1], setup.beads[3][2]};
    // Index 7 in the vector is bead 8 in the chain. It now stands on bead 4's point, which also
    // gives a pair at distance 0.
    model->state.chain.set_value(8, setup.beads[7][0], setup.beads[7][1], setup.beads[7][2]);
    EXPECT_TRUE(fixture::matches(fixture::reference_cost2(setup.beads, n, setup.contacts, setup.delta, c.p),
                                 model->calculate_cost2(8), 1e-12));
  }
}

// Each case has two beads, so the cost is the value of a single pair and can be worked out by
// hand.
TEST(RestraintCost, WorkedPairValues) {
  const double delta0 = 8.0, mu1 = 20.0, beta = 2.5, tau = 1.5, phi = 0.1, rho = 1.0, theta1 = 0.7;
  // The target is about 8.62 for a delta of 0.8. The far distance for theta1 0.7 is about 9.01.
  const double target = delta0 / std::cbrt(0.8);  // near-pair target for a delta of 0.8
  const double far = delta0 / std::cbrt(theta1);
  // At this distance, about 10.31, phi times the exponential is 1, so the far term tau / (1 + 1)
  // is half of tau.
  const double half_far = far - rho + std::log(1.0 / phi);  // the far term's half height
  struct Case {
    const char* name;
    double c, t;
    double distance;
    double expected;
    // The far term only approaches its limits. On one point it misses tau by a few parts in
    // 100,000, and at 40 about 2e-13 is left, so those cases need wider tolerances than the
    // contact ones.
    double tolerance;
  };
  // The contact values follow ((d - delta0) / delta0)^2: 0 at 8, and 1 at both 16 and 0. A near
  // pair sqrt(mu1) off its target has an exponent of -1 on either side, giving 2.5 * (1 - 0.368),
  // about 1.58.
  const Case cases[] = {
      {"contact at delta0", 1, 0, delta0, 0.0, 1e-15},
      {"contact at 2 delta0", 1, 0, 2 * delta0, 1.0, 1e-15},
      {"contact at 0", 1, 0, 0.0, 1.0, 1e-15},
      {"capped non-contact at 2 delta0", 0, 1, 2 * delta0, 1.0, 1e-15},
      {"near pair at its target", 0, 0.8, target, 0.0, 1e-15},
      {"near pair sqrt(mu1) beyond its target", 0, 0.8, target + std::sqrt(mu1), beta * (1 - std::exp(-1.0)), 1e-12},
      {"near pair sqrt(mu1) inside its target", 0, 0.8, target - std::sqrt(mu1), beta * (1 - std::exp(-1.0)), 1e-12},
      {"far pair at its half height", 0, 0.2, half_far, tau / 2, 1e-12},
      {"far pair on one point", 0, 0.0, 0.0, tau, 1e-3 * tau},
      {"far pair far apart", 0, 0.0, 40.0, 0.0, 1e-12},
      {"delta at theta1 is far", 0, theta1, half_far, tau / 2, 1e-12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fixture::ModelSetup setup;
    setup.beads = {{1.5, 2.5, 3.5}, {1.5 + c.distance, 2.5, 3.5}};
    setup.contacts = {{0, c.c}, {c.c, 0}};
    setup.delta = {{0, c.t}, {c.t, 0}};
    setup.delta0 = delta0, setup.mu1 = mu1, setup.beta = beta, setup.tau = tau, setup.phi = phi, setup.rho = rho;
    setup.theta1 = theta1;
    auto model = fixture::build_model(setup);
    EXPECT_NEAR(model->calculate_cost2(1), c.expected, c.tolerance);
  }
  // With theta1 of 1 a capped non-contact adds both its contact and far terms.
  fixture::ModelSetup both;
  both.beads = {{0, 0, 0}, {16, 0, 0}};
  both.contacts = {{0, 0}, {0, 0}};
  both.delta = {{0, 1}, {1, 0}};
  both.theta1 = 1.0;
  const double far1 = 8.0 / std::cbrt(1.0);
  // The contact part is ((16 - 8) / 8)^2 = 1. The far part is 1 / (1 + 0.1 * exp(9)), about
  // 0.00123. Only theta1 is set above, so the written numbers rely on the fixture's defaults for
  // delta0, rho, phi and tau.
  EXPECT_NEAR(fixture::build_model(both)->calculate_cost2(1), 1.0 + 1.0 / (1.0 + 0.1 * std::exp(16.0 - (far1 - 1.0))),
              1e-12);
  // A chain of one bead costs nothing.
  fixture::ModelSetup one;
  one.beads = {{4, 4, 4}};
  EXPECT_EQ(fixture::build_model(one)->calculate_cost2(1), 0.0);
}

TEST(RestraintCost, TheCostKeptByTheMovesIsAlwaysTheWholeChainsCost) {
  const int n = 60;
  std::mt19937_64 rng(2024);
  fixture::ModelSetup setup;
  setup.bead_count = n;
  random_matrices(n, rng, setup.contacts, setup.delta);
  setup.temperature = 0.5;
  setup.seed = 31;
  auto model = fixture::build_model(setup);
  // A try at placing the chain may fail, so it is repeated until one succeeds.
  while (!model->rand_initialize()) {
  }
  const fixture::RestraintParams p = params_of(setup);
  std::vector<Bead> beads = fixture::beads_of(model->state.chain);
  int kept = 0, undone = 0;
  for (int call = 1; call <= 20000; ++call) {
    const bool was_kept = model->simulate_once(1, 0);
    std::vector<Bead> now = fixture::beads_of(model->state.chain);
    kept += was_kept;
    // Counts a refused move only if every bead is back where it was before the call.
    undone += !was_kept && now == beads;
    beads = std::move(now);
    // Checked after refused moves too: undoing a move must leave the kept cost matching the
    // restored chain.
    ASSERT_TRUE(fixture::matches(fixture::reference_cost2(beads, n, setup.contacts, setup.delta, p), model->state.current_cost,
                                 1e-9))
        << "call " << call;
    if (call % 2500 == 0) {
      // A bead moved from outside between two moves.
      const int k = static_cast<int>(rng() % n);
      // The copy is shifted along with the chain. It is the "before" state of the next call, and
      // without this a refused move there would not count as undone. That call's cost check then
      // requires the outside change to be included.
      beads[static_cast<std::size_t>(k)][0] += 1.0;
      model->state.chain.set_value(k + 1, beads[static_cast<std::size_t>(k)][0], beads[static_cast<std::size_t>(k)][1],
                             beads[static_cast<std::size_t>(k)][2]);
    }
  }
  // Both outcomes must occur often, or the cost check would have covered only one of the two
  // paths.
  EXPECT_GT(kept, 1000);
  EXPECT_GT(undone, 1000);
}

}  // namespace
