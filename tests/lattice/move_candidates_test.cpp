// Tests of the move candidates: the enumeration order, the lattice bound of
// each chain, the link limit and the rules for the first, last and inner
// beads, checked against a naive enumeration written from the rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "support/model_fixture.h"

namespace {

using fixture::Bead;

std::vector<Bead> points_of(const MoveCandidates& c) {
  std::vector<Bead> out;
  for (int i = 0; i < c.count; ++i) {
    const node p = c[i];
    out.push_back({p.x, p.y, p.z});
  }
  return out;
}

// The points of a candidate mask around `own`, in the order of its bits.
std::vector<Bead> points_of_mask(std::uint32_t mask, const Bead& own) {
  std::vector<Bead> out;
  for (int slot = 0; slot < 27; ++slot)
    if (mask >> slot & 1u) out.push_back({own[0] + (slot / 9 - 1), own[1] + (slot / 3 % 3 - 1), own[2] + (slot % 3 - 1)});
  return out;
}

double distance(const Bead& a, const Bead& b) {
  double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return std::sqrt((dx * dx + dy * dy) + dz * dz);
}

// The candidates as the rules describe them, for bead `bead` (from 1) of
// `chain`, with `count` the stated number of beads: each axis runs from its
// coordinate minus 1 in steps of 1 while it stays at most the coordinate
// plus 1, and only the point equal to the bead's own place is left out.
std::vector<Bead> naive_candidates(const std::vector<Bead>& chain, int bead, int count, double limit,
                                   const std::vector<int>& starts = {}) {
  // Bead k (from 1) starts a chain of its own when k - 1 is in `starts`.
  auto starts_chain = [&](int k) { return std::find(starts.begin(), starts.end(), k - 1) != starts.end(); };
  const Bead o = chain[static_cast<std::size_t>(bead - 1)];
  const double bound = 5.0 * count;
  auto in = [bound](double v) { return v >= 0.0 && v < bound; };
  std::vector<Bead> out;
  for (double px = o[0] - 1.0; px <= o[0] + 1.0; px += 1.0)
    for (double py = o[1] - 1.0; py <= o[1] + 1.0; py += 1.0)
      for (double pz = o[2] - 1.0; pz <= o[2] + 1.0; pz += 1.0) {
        if (px == o[0] && py == o[1] && pz == o[2]) continue;
        Bead p{px, py, pz};
        if (!in(p[0]) || !in(p[1]) || !in(p[2])) continue;
        bool ok = true;
        if (bead > 1 && !starts_chain(bead) && distance(p, chain[static_cast<std::size_t>(bead - 2)]) > limit) ok = false;
        if (bead < count && !starts_chain(bead + 1) && distance(p, chain[static_cast<std::size_t>(bead)]) > limit)
          ok = false;
        if (ok) out.push_back(p);
      }
  return out;
}

TEST(MoveCandidates, ACornerBeadGetsItsSevenNeighboursInOrder) {
  fixture::ModelSetup setup;
  setup.beads = {{0, 0, 0}, {2, 0, 0}};
  auto model = fixture::build_model(setup);
  const std::vector<Bead> expected = {{0, 0, 1}, {0, 1, 0}, {0, 1, 1}, {1, 0, 0},
                                      {1, 0, 1}, {1, 1, 0}, {1, 1, 1}};
  EXPECT_EQ(points_of(model->around_pos(1, 1, 2, 8.0)), expected);
  EXPECT_EQ(points_of_mask(model->around_mask(1, 1, 2, 8.0), {0, 0, 0}), expected);
}

TEST(MoveCandidates, CandidatesFollowTheBoundAndTheLinkRules) {
  struct Case {
    const char* name;
    std::vector<Bead> chain;
    int bead;
    double limit;
    std::size_t expected_count;  // worked out by hand
  };
  const Case cases[] = {
      // All 26 neighbours, including the points of both chain neighbours.
      {"inner bead, neighbours adjacent", {{6, 5, 5}, {5, 5, 5}, {5, 6, 5}}, 2, 8.0, 26},
      // lattice_size = 15: a bead at 14 never gets 15, one at 0 never -1.
      {"inner bead at the far faces", {{13, 14, 14}, {14, 14, 14}, {14, 13, 13}}, 2, 8.0, 7},
      {"last bead at the far faces", {{5, 5, 5}, {12, 12, 12}, {14, 14, 14}}, 3, 8.0, 7},
      {"first bead at the near faces", {{0, 0, 0}, {0, 0, 2}, {0, 0, 4}}, 1, 8.0, 7},
      // Limit 5 from bead 1 at z = 1: the layers z = 4 and z = 5 pass, and of
      // the layer z = 6 only (5, 5, 6), at exactly 5.
      {"last bead, link at exactly the limit", {{5, 5, 1}, {5, 5, 5}}, 2, 5.0, 18},
      {"last bead, link just over the limit", {{5, 5, 1}, {5, 5, 5}}, 2, std::nextafter(5.0, 0.0), 17},
      // The first bead is tested only against bead 2, not bead 3.
      {"first bead", {{5, 5, 5}, {5, 5, 9}, {5, 5, 14}}, 1, 4.0, 9},
      // The last bead only against bead count - 1.
      {"last bead", {{5, 5, 1}, {5, 5, 10}, {5, 5, 14}}, 3, 4.0, 9},
      // An inner bead against both: bead 1 allows only the layer z = 4, bead 3
      // only the layer x = 6.
      {"inner bead", {{5, 5, 1}, {5, 5, 5}, {9, 5, 5}}, 2, 4.0, 3},
      {"no point passes", {{5, 5, 0}, {5, 5, 5}, {5, 5, 10}}, 2, 4.0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fixture::ModelSetup setup;
    setup.beads = c.chain;
    auto model = fixture::build_model(setup);
    const int count = static_cast<int>(c.chain.size());
    const std::vector<Bead> got = points_of(model->around_pos(1, c.bead, count, c.limit));
    EXPECT_EQ(got, naive_candidates(c.chain, c.bead, count, c.limit));
    EXPECT_EQ(got.size(), c.expected_count);
    for (const Bead& p : got)
      for (double v : p) {
        EXPECT_GE(v, 0.0);
        EXPECT_LT(v, model->lattice_size);
      }
    EXPECT_EQ(fixture::beads_of(model->state.chain), c.chain);
  }
}

TEST(MoveCandidates, ALinkOfExactlyTheLimitPasses) {
  fixture::ModelSetup setup;
  setup.beads = {{5, 5, 1}, {5, 5, 5}};
  auto model = fixture::build_model(setup);
  auto has = [](const std::vector<Bead>& points, const Bead& p) {
    for (const Bead& q : points)
      if (q == p) return true;
    return false;
  };
  // (5, 5, 6) lies exactly 5 from bead 1; (5, 6, 6) a little farther.
  EXPECT_TRUE(has(points_of(model->around_pos(1, 2, 2, 5.0)), {5, 5, 6}));
  EXPECT_FALSE(has(points_of(model->around_pos(1, 2, 2, 5.0)), {5, 6, 6}));
  EXPECT_FALSE(has(points_of(model->around_pos(1, 2, 2, std::nextafter(5.0, 0.0))), {5, 5, 6}));
  EXPECT_TRUE(has(points_of(model->around_pos(1, 2, 2, std::sqrt(26.0))), {5, 6, 6}));
}

TEST(MoveCandidates, TheFineChainUsesItsOwnBeadsAndBound) {
  // The coarse lattice has edge 10, but the fine bound is 5 x 40 = 200;
  // the fine beads have non-whole coordinates.
  fixture::ModelSetup setup;
  setup.beads = {{0, 0, 0}, {2, 0, 0}};
  setup.fine_beads = {{3.7, 6.1, 1.3}, {4.2, 6.6, 1.8}, {4.9, 7.0, 2.5},
                     {9.3, 9.5, 9.4}, {9.9, 9.9, 9.9}, {10.5, 9.9, 9.9}};
  setup.fine_bead_count = 40;
  auto model = fixture::build_model(setup);
  ASSERT_EQ(model->lattice_size, 10);
  const std::vector<Bead> fine = fixture::beads_of(model->state.fine_chain);

  std::vector<Bead> got = points_of(model->around_pos(2, 2, 40, 8.0));
  ASSERT_EQ(got.size(), 26u);
  EXPECT_EQ(got.front(), (Bead{4.2 - 1.0, 6.6 - 1.0, 1.8 - 1.0}));
  EXPECT_EQ(got.back(), (Bead{4.2 + 1.0, 6.6 + 1.0, 1.8 + 1.0}));
  EXPECT_DOUBLE_EQ(got.front()[0], 3.2);
  EXPECT_DOUBLE_EQ(got.front()[1], 5.6);
  EXPECT_DOUBLE_EQ(got.front()[2], 0.8);
  EXPECT_DOUBLE_EQ(got.back()[0], 5.2);
  EXPECT_DOUBLE_EQ(got.back()[1], 7.6);
  EXPECT_DOUBLE_EQ(got.back()[2], 2.8);
  EXPECT_EQ(got, naive_candidates(fine, 2, 40, 8.0));

  // A fine bead at 9.9 keeps candidates at 10.9, beyond the coarse lattice.
  got = points_of(model->around_pos(2, 5, 40, 8.0));
  EXPECT_EQ(got.size(), 26u);
  EXPECT_EQ(got.back(), (Bead{9.9 + 1.0, 9.9 + 1.0, 9.9 + 1.0}));
  EXPECT_EQ(got, naive_candidates(fine, 5, 40, 8.0));

  // Below 1 the step from c - 1 back up does not return to c exactly, so
  // the point next to the bead's own place is a candidate of its own.
  fixture::ModelSetup low;
  low.beads = {{0, 0, 0}, {2, 0, 0}};
  low.fine_beads = {{0.1, 5.5, 5.5}, {1.5, 5.5, 5.5}};
  auto near_face = fixture::build_model(low);
  got = points_of(near_face->around_pos(2, 1, 40, 8.0));
  EXPECT_EQ(got, naive_candidates(fixture::beads_of(near_face->state.fine_chain), 1, 40, 8.0));
  EXPECT_EQ(got.size(), 18u);
  EXPECT_EQ(got[4], (Bead{(0.1 - 1.0) + 1.0, 5.5, 5.5}));
}

TEST(MoveCandidates, RandomChainsMatchTheRulesForEveryBead) {
  // Links from very short to longer than the limit, on lattice points and
  // off them, so that both the points tested one by one and the beads whose
  // links are all short enough to need no test are covered.
  std::mt19937 gen(5);
  std::uniform_real_distribution<double> step(-4.5, 4.5);
  for (bool whole : {true, false})
    for (double limit : {8.0, 3.0, 1.5, 0.5}) {
      SCOPED_TRACE(::testing::Message() << "whole " << whole << " limit " << limit);
      fixture::ModelSetup setup;
      Bead at{50, 50, 50};
      for (int i = 0; i < 120; ++i) {
        setup.beads.push_back(at);
        const double scale = i % 3 == 0 ? 0.3 : 1.0;
        for (double& v : at) v += whole ? std::round(step(gen) * scale) : step(gen) * scale;
      }
      auto model = fixture::build_model(setup);
      for (int bead = 1; bead <= 120; ++bead) {
        const std::vector<Bead> expected = naive_candidates(setup.beads, bead, 120, limit);
        ASSERT_EQ(points_of(model->around_pos(1, bead, 120, limit)), expected) << "bead " << bead;
        if (whole) {
          const Bead own = setup.beads[static_cast<std::size_t>(bead - 1)];
          ASSERT_EQ(points_of_mask(model->around_mask(1, bead, 120, limit), own), expected) << "bead " << bead;
        }
      }
    }
}

TEST(MoveCandidates, SeveralChainsOnOneLatticeLinkOnlyWithinEach) {
  // A genome's chains: long steps where a chain starts (which no link may
  // keep), a chain of one bead among them; the ends of each chain are free.
  std::mt19937 gen(9);
  std::uniform_int_distribution<int> step(-2, 2);
  const std::vector<int> starts = {0, 30, 31, 70};
  fixture::ModelSetup setup;
  Bead at{60, 60, 60};
  for (int i = 0; i < 100; ++i) {
    if (std::find(starts.begin(), starts.end(), i) != starts.end()) at[0] += 20;
    setup.beads.push_back(at);
    for (double& v : at) v += step(gen);
  }
  auto model = fixture::build_model(setup);
  model->state.chain.set_chain_starts(starts);
  for (int bead = 1; bead <= 100; ++bead) {
    const std::vector<Bead> expected = naive_candidates(setup.beads, bead, 100, 3.0, starts);
    ASSERT_EQ(points_of(model->around_pos(1, bead, 100, 3.0)), expected) << "bead " << bead;
    const Bead own = setup.beads[static_cast<std::size_t>(bead - 1)];
    ASSERT_EQ(points_of_mask(model->around_mask(1, bead, 100, 3.0), own), expected) << "bead " << bead;
  }
  EXPECT_EQ(points_of(model->around_pos(1, 31, 100, 3.0)).size(), 26u);  // the chain of one bead
}

TEST(MoveCandidates, AChainOfOneBeadEndsTheRunReadingBeadTwo) {
  fixture::ModelSetup setup;
  setup.beads = {{3, 3, 3}};
  auto model = fixture::build_model(setup);
  EXPECT_EQ(fixture::stdout_of_fatal([&] { model->around_pos(1, 1, 1, 8.0); }),
            "This is beyond the number of node in the list! Cannot get value!\n");
}

}  // namespace
