// Tests of the chain initialisation: the grown chain keeps the spacing rules
// on the lattice, the next-bead search yields exactly the legal points, and
// the two failures (an empty list, no room for the next bead) behave as the
// run relies on.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <tuple>
#include <vector>

#include "support/model_fixture.h"

namespace {

using fixture::Bead;

double squared_distance(const Bead& a, const Bead& b) {
  double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return (dx * dx + dy * dy) + dz * dz;
}

// The spacing rules of a new bead p after `chain`, on whole squared distances.
bool legal_next(const std::vector<Bead>& chain, const Bead& p) {
  for (std::size_t k = 0; k < chain.size(); ++k) {
    double d2 = squared_distance(chain[k], p);
    if (d2 < 4.0 || d2 == 8.0) return false;
    if (k + 1 == chain.size() && d2 > 10.0) return false;
  }
  return true;
}

TEST(ChainInit, AGrownChainKeepsTheSpacingRulesOnTheLattice) {
  struct Case {
    int beads;
    int lattice_size;  // -1: 5 x beads, as the run passes it
    std::uint64_t seed;
  };
  const Case cases[] = {{200, -1, 1}, {200, -1, 99}, {300, 30, 5}, {1, -1, 3}, {2, -1, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.beads << " beads, seed " << c.seed);
    fixture::ModelSetup setup;
    setup.bead_count = c.beads;
    setup.lattice_size = c.lattice_size;
    setup.seed = c.seed;
    auto model = fixture::build_model(setup);
    const int edge = model->lattice_size;
    int attempts = 1;
    for (; attempts <= 50; ++attempts) {
      std::string out;
      bool ok = false;
      out = fixture::stdout_of([&] { ok = model->rand_initialize(); });
      if (ok) {
        EXPECT_EQ(out, "");
        break;
      }
      EXPECT_EQ(model->state.chain.size, 0);
    }
    ASSERT_LE(attempts, 50);
    ASSERT_EQ(model->state.chain.size, c.beads);
    std::vector<Bead> chain = fixture::beads_of(model->state.chain);
    for (int k = 0; k < c.beads; ++k) {
      const Bead& b = chain[static_cast<std::size_t>(k)];
      for (double v : b) {
        ASSERT_EQ(v, std::floor(v)) << "bead " << k + 1;
        ASSERT_GE(v, 0.0) << "bead " << k + 1;
        ASSERT_LT(v, edge) << "bead " << k + 1;
      }
      if (k == 0) continue;
      const double link = squared_distance(chain[static_cast<std::size_t>(k - 1)], b);
      ASSERT_TRUE(link == 4 || link == 5 || link == 6 || link == 9 || link == 10)
          << "bead " << k + 1 << " at squared distance " << link << " from the one before";
      for (int j = 0; j < k - 1; ++j) {
        const double d2 = squared_distance(chain[static_cast<std::size_t>(j)], b);
        ASSERT_TRUE(d2 >= 4 && d2 != 8) << "beads " << j + 1 << " and " << k + 1 << " at squared distance " << d2;
      }
    }
    // A further call starts from an empty chain.
    while (!model->rand_initialize()) {
    }
    EXPECT_EQ(model->state.chain.size, c.beads);
  }
}

TEST(ChainInit, TheNextBeadIsAlwaysLegalAndEveryLegalPointCanBeDrawn) {
  struct Case {
    std::vector<Bead> chain;
    int lattice_size;
  };
  const Case cases[] = {
      {{{1, 1, 1}, {3, 1, 1}, {4, 3, 1}}, 10},  // near the faces at 0
      {{{10, 10, 10}}, 50},                     // box of 10 x 10 x 10 points, all inside
      {{{0, 0, 0}}, 50},                        // corner: the box is clipped to 0..4
      {{{5, 7, 8}, {7, 8, 9}}, 10},             // last bead next to the faces at 9
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "last bead (" << c.chain.back()[0] << ", " << c.chain.back()[1] << ", "
                                    << c.chain.back()[2] << ")");
    fixture::ModelSetup setup;
    setup.beads = c.chain;
    setup.lattice_size = c.lattice_size;
    auto model = fixture::build_model(setup);
    // Brute force over the whole lattice.
    std::set<std::tuple<double, double, double>> legal;
    for (int x = 0; x < c.lattice_size; ++x)
      for (int y = 0; y < c.lattice_size; ++y)
        for (int z = 0; z < c.lattice_size; ++z)
          if (legal_next(c.chain, {double(x), double(y), double(z)})) legal.insert({x, y, z});
    ASSERT_FALSE(legal.empty());
    std::set<std::tuple<double, double, double>> drawn;
    for (int call = 0; call < 4000; ++call) {
      std::vector<node> next = model->find_neighbours_init(model->state.chain);
      ASSERT_LE(next.size(), 1u);
      if (next.empty()) continue;  // possible in principle: m - 1 draws may all miss
      const node& p = next[0];
      ASSERT_TRUE(legal.count({p.x, p.y, p.z})) << "(" << p.x << ", " << p.y << ", " << p.z << ")";
      drawn.insert({p.x, p.y, p.z});
    }
    EXPECT_EQ(drawn, legal);
    // The search only reads the chain.
    EXPECT_EQ(fixture::beads_of(model->state.chain), c.chain);
  }
}

TEST(ChainInit, AnEmptyListEndsTheRunWithoutALineEnd) {
  fixture::ModelSetup setup;
  setup.bead_count = 4;
  auto model = fixture::build_model(setup);
  EXPECT_EQ(fixture::stdout_of_fatal([&] { model->find_neighbours_init(model->state.chain); }),
            "The doubly linked list is empty, cannot find legal positions for next node!");
}

TEST(ChainInit, AnAttemptWithoutRoomPrintsOnceEmptiesTheChainAndFails) {
  // On an edge of 1 the box holds only the last bead's own point: m = 1, so
  // no draw at all. On an edge of 2 every one of the m = 8 points lies closer
  // than 2 to the first bead: m - 1 = 7 draws, all rejected.
  struct Case {
    int edge;
    int draws;  // per attempt: three for the first bead, then m - 1
  };
  for (const Case c : {Case{1, 3}, Case{2, 3 + 7}}) {
    SCOPED_TRACE(c.edge);
    fixture::ModelSetup setup;
    setup.bead_count = 3;
    setup.lattice_size = c.edge;
    setup.seed = 12;
    auto model = fixture::build_model(setup);
    Random expected(12);
    for (int attempt = 0; attempt < 3; ++attempt) {
      for (int d = 0; d < c.draws; ++d) expected.draw();
      bool ok = true;
      std::string out = fixture::stdout_of([&] { ok = model->rand_initialize(); });
      EXPECT_FALSE(ok);
      EXPECT_EQ(out,
                "The size of candidate nodes are 0! initialization failed! There are no enough space. Erase "
                "everything and restar\n");
      EXPECT_EQ(model->state.chain.size, 0);
      EXPECT_EQ(model->state.chain.head, nullptr);
    }
    EXPECT_EQ(model->state.rng.draw(), expected.draw());
  }
}

}  // namespace
