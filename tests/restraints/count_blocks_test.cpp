// Tests of the count cost's far pairs through blocks: the blocks' total and
// a move's change against a naive sum of the same form (dense and sparse
// terms, a short last block, a part of the chain), the form against the
// pair-by-pair sum within its stated bound, and the count cost with blocks:
// exact where every pair is near (full rows' total within rounding), and
// its kept total and block sums over a long Metropolis run against a full
// recount.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <vector>

#include "restraints/count_blocks.h"
#include "restraints/count_cost.h"
#include "support/metropolis_step.h"

namespace {

// The terms of a chain, pair by pair: a counted pair's target, else a zero at
// t0 weighing zero_weight[separation], a link at `link`.
struct Terms {
  int n, k, near;
  double link, t0;
  std::vector<double> zero_weight;
  std::map<std::pair<int, int>, double> target;  // counted pairs (a < b)
  std::vector<double> x, y, z;

  int block(int i) const { return i / k; }
  int block_size(int b) const { return std::min(n, (b + 1) * k) - b * k; }
  bool near_pair(int i, int j) const { return std::abs(block(i) - block(j)) <= near; }
  // Pair (i, j)'s term at distance d, and its weight and target (t0 for a zero).
  double term(int i, int j, double d, double* weight = nullptr, double* at = nullptr) const {
    const auto it = target.find({std::min(i, j), std::max(i, j)});
    const bool link_only = it == target.end() && std::abs(i - j) == 1;
    if (it != target.end() || link_only) {
      const double t = link_only ? link : it->second;
      if (weight) *weight = 1.0;
      if (at) *at = t;
      return (d - t) * (d - t);
    }
    const double w = zero_weight[static_cast<std::size_t>(std::abs(i - j))];
    if (weight) *weight = w;
    if (at) *at = t0;
    const double short_by = std::max(0.0, t0 - d);
    return w * short_by * short_by;
  }
  double distance(int i, int j) const {
    return std::sqrt((x[i] - x[j]) * (x[i] - x[j]) + (y[i] - y[j]) * (y[i] - y[j]) + (z[i] - z[j]) * (z[i] - z[j]));
  }
  // Block b's centroid and its squared radius as its own counted pairs' targets give it.
  std::vector<double> centroid(int b) const {
    std::vector<double> c(3, 0.0);
    for (int j = b * k; j < b * k + block_size(b); ++j) {
      c[0] += x[j] / block_size(b);
      c[1] += y[j] / block_size(b);
      c[2] += z[j] / block_size(b);
    }
    return c;
  }
  double data_radius2(int b) const {
    double sum = 0.0, pairs = 0.0;
    for (const auto& [pair, t] : target)
      if (block(pair.first) == b && block(pair.second) == b) {
        sum += t * t;
        pairs += 1.0;
      }
    const double size = block_size(b);
    return pairs > 0 ? (size - 1) / (2 * size) * sum / pairs : 0.0;
  }
  // The distance of the bead pairs of far blocks a and b in the form.
  double far_distance(int a, int b) const {
    const std::vector<double> p = centroid(a), q = centroid(b);
    return std::sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) + (p[2] - q[2]) * (p[2] - q[2]) +
                     data_radius2(a) + data_radius2(b));
  }
};

// The form over beads 0..m-1 (blocks wholly below m), summed pair by pair:
// near pairs at their distance, far ones at their blocks'.
double naive_form(const Terms& t, int m) {
  const int blocks = (t.n + t.k - 1) / t.k, whole = m >= t.n ? blocks : m / t.k;
  std::vector<std::vector<double>> far(static_cast<std::size_t>(blocks), std::vector<double>(static_cast<std::size_t>(blocks)));
  for (int a = 0; a < blocks; ++a)
    for (int b = a + t.near + 1; b < blocks; ++b) far[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)] = t.far_distance(a, b);
  double sum = 0.0;
  for (int i = 0; i < m; ++i)
    for (int j = i + 1; j < m; ++j) {
      if (t.near_pair(i, j)) sum += t.term(i, j, t.distance(i, j));
      else if (t.block(j) < whole) sum += t.term(i, j, far[static_cast<std::size_t>(t.block(i))][static_cast<std::size_t>(t.block(j))]);
    }
  return sum;
}

CountBlocks blocks_of(const Terms& t) {
  CountBlocks blocks(t.n, t.k, t.near, t.link, t.t0, t.zero_weight);
  for (const auto& [pair, target] : t.target) blocks.add_pair(pair.first, pair.second, target);
  blocks.finish();
  return blocks;
}

void place(const Terms& t, Double_list& chain) {
  for (int i = 0; i < t.n; ++i) chain.append_node(t.x[i], t.y[i], t.z[i]);
}

// Random terms: each pair counted with probability `share` (target 1 to 20),
// zero weights by separation (a few 0), beads on lattice points of a cube of
// side 30, or along a compact random walk of lattice steps.
Terms random_terms(int n, int k, int near, double share, bool walk, std::mt19937_64& rng) {
  Terms t{n, k, near, 3.0, 15.0, std::vector<double>(static_cast<std::size_t>(n), 0.0), {}, {}, {}, {}};
  std::uniform_real_distribution<double> u(0.0, 1.0);
  for (int s = 1; s < n; ++s) t.zero_weight[static_cast<std::size_t>(s)] = s % 5 == 0 ? 0.0 : 0.1 + u(rng);
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j)
      if (u(rng) < share) t.target[{i, j}] = 1.0 + 19.0 * u(rng);
  double p[3] = {15.0, 15.0, 15.0};
  for (int i = 0; i < n; ++i) {
    for (double& v : p) v = walk ? std::clamp(v + static_cast<double>(rng() % 5) - 2.0, 0.0, 30.0) : static_cast<double>(rng() % 31);
    t.x.push_back(p[0]);
    t.y.push_back(p[1]);
    t.z.push_back(p[2]);
  }
  return t;
}

struct FormCase {
  const char* name;
  int n, k, near;
  double share;
};
const FormCase kForms[] = {
    {"every pair counted, blocks of 4", 61, 4, 1, 1.0},
    {"two thirds counted, a short last block, two near", 50, 8, 2, 0.66},
    {"a tenth counted", 73, 5, 2, 0.1},
};

TEST(CountBlocks, TotalAndChangeAreThoseOfTheNaiveForm) {
  for (const FormCase& c : kForms) {
    SCOPED_TRACE(c.name);
    std::mt19937_64 rng(5);
    Terms t = random_terms(c.n, c.k, c.near, c.share, false, rng);
    const CountBlocks blocks = blocks_of(t);
    Double_list chain;
    place(t, chain);
    const double naive = naive_form(t, c.n);
    EXPECT_NEAR(blocks.total(chain.places(), c.n), naive, 1e-9 * naive);
    // A part of the chain: its near terms and the blocks wholly below it.
    const int part = c.n - c.k - 2;
    EXPECT_NEAR(blocks.total(chain.places(), part), naive_form(t, part), 1e-9 * naive);
    // Moves, of the whole chain and of the part.
    for (int trial = 0; trial < 40; ++trial) {
      const int m = trial % 4 == 0 ? part : c.n;
      const int i = static_cast<int>(rng() % static_cast<unsigned>(m));
      const double from[3] = {t.x[i], t.y[i], t.z[i]};
      const double to[3] = {from[0] + static_cast<double>(rng() % 5) - 2.0, from[1] + 1.0, from[2] - 3.0};
      const double change = blocks.change(chain.places(), m, blocks.block_sums(chain.places(), m), i, from, to);
      const double before = naive_form(t, m);
      t.x[i] = to[0];
      t.y[i] = to[1];
      t.z[i] = to[2];
      EXPECT_NEAR(change, naive_form(t, m) - before, 1e-9 * naive);
      chain.move_bead(i, to[0], to[1], to[2]);
    }
  }
}

TEST(CountBlocks, FarTermsStayWithinTheirBoundOfThePairByPairSum) {
  // A far block pair's terms differ from the pair-by-pair sum by at most
  // e (2 sum w |D - t| + e sum w), e = R_A + R_B + sqrt(r_A^2 + r_B^2).
  for (const FormCase& c : kForms) {
    for (bool walk : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.name << (walk ? ", a walk" : ", scattered beads"));
      std::mt19937_64 rng(11);
      const Terms t = random_terms(c.n, c.k, c.near, c.share, walk, rng);
      const CountBlocks blocks = blocks_of(t);
      Double_list chain;
      place(t, chain);
      auto reach = [&](int b) {
        const std::vector<double> centre = t.centroid(b);
        double most = 0.0;
        for (int j = b * c.k; j < b * c.k + t.block_size(b); ++j)
          most = std::max(most, std::sqrt((t.x[j] - centre[0]) * (t.x[j] - centre[0]) +
                                          (t.y[j] - centre[1]) * (t.y[j] - centre[1]) +
                                          (t.z[j] - centre[2]) * (t.z[j] - centre[2])));
        return most;
      };
      double exact = 0.0, bound = 0.0;
      for (int i = 0; i < c.n; ++i)
        for (int j = i + 1; j < c.n; ++j) {
          exact += t.term(i, j, t.distance(i, j));
          if (t.near_pair(i, j)) continue;
          const int a = t.block(i), b = t.block(j);
          const double e = reach(a) + reach(b) + std::sqrt(t.data_radius2(a) + t.data_radius2(b));
          double w = 0.0, at = 0.0;
          t.term(i, j, 0.0, &w, &at);
          bound += e * (2.0 * w * std::fabs(t.far_distance(a, b) - at) + e * w);
        }
      const double form = blocks.total(chain.places(), c.n);
      EXPECT_LE(std::fabs(form - exact), bound);
      EXPECT_GT(std::fabs(form - exact), 0.0);
    }
  }
}

// Counts of n beads: every pair (1 + (i j) mod 7 ... by separation), or one
// pair in `sparse_every`, and the links; a random walk of lattice steps.
ContactData counts_of(int n, unsigned sparse_every, std::mt19937_64& rng) {
  ContactData data;
  data.bead_count = n;
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j) {
      if (sparse_every > 0 && j > i + 1 && rng() % sparse_every != 0) continue;
      data.pairs.emplace_back(i, j);
      data.counts.push_back(static_cast<std::uint32_t>(1 + rng() % static_cast<unsigned>(1 + 400 / (j - i))));
    }
  data.any_pair = true;
  return data;
}

void walk(int n, std::mt19937_64& rng, Double_list& chain) {
  double p[3] = {200.0, 200.0, 200.0};
  for (int i = 0; i < n; ++i) {
    chain.append_node(p[0], p[1], p[2]);
    for (double& v : p) v += static_cast<double>(rng() % 5) - 2.0;
  }
}

TEST(CountCost, FarPairsThroughBlocksAreExactWhereEveryPairIsNear) {
  // Blocks of 8 beads, every block near every other: the terms of full rows.
  // Sparse counts keep full rows.
  for (unsigned sparse_every : {0u, 6u}) {
    SCOPED_TRACE(testing::Message() << "sparse " << sparse_every);
    std::mt19937_64 rng(23);
    const int n = 90;
    const ContactData data = counts_of(n, sparse_every, rng);
    CountCostSettings s;
    s.likelihood = false;
    const CountCost full(data, s);
    s.least_block_beads = 10;
    s.block_beads = 8;
    s.near_blocks = 12;
    const CountCost blocked(data, s);
    ASSERT_EQ(full.full_row_count(), n);
    EXPECT_EQ(blocked.sparse(), sparse_every > 0);
    ASSERT_EQ(blocked.far_in_blocks(), sparse_every == 0);
    EXPECT_EQ(blocked.full_row_count(), sparse_every == 0 ? 0 : n);
    EXPECT_NEAR(blocked.row_weight(), full.row_weight(), 1e-12 * full.row_weight());
    EXPECT_EQ(blocked.longest_link_wish(), full.longest_link_wish());
    Double_list chain;
    walk(n, rng, chain);
    const double total = full.total(chain, n);
    EXPECT_NEAR(blocked.total(chain, n), total, 1e-12 * total);
    for (int t = 0; t < 50; ++t) {
      const int i = static_cast<int>(rng() % n);
      const node& at = chain.at(i);
      EXPECT_NEAR(blocked.change(chain, n, i, at.x + 1.0, at.y - 2.0, at.z), full.change(chain, n, i, at.x + 1.0, at.y - 2.0, at.z),
                  1e-12 * total);
    }
  }
}

TEST(CountCost, KeptTotalWithFarPairsThroughBlocksFollowsTheChain) {
  // Every pair counted, 300 beads in blocks of 16 with two near, and in
  // blocks of 7 with one near (a short last block): over a long run
  // (recounts every 8 n trials, moves made outside the trials among them)
  // each trial's change against the change read afresh, and the kept total
  // against a full recount.
  for (int k : {16, 7}) {
    SCOPED_TRACE(testing::Message() << "blocks of " << k);
    std::mt19937_64 rng(31);
    const int n = 300;
    CountCostSettings s;
    s.block_beads = k;
    s.near_blocks = k == 16 ? 2 : 1;
    s.least_block_beads = 200;
    const CountCost cost(counts_of(n, 0, rng), s);
    ASSERT_TRUE(cost.far_in_blocks());
    Double_list chain;
    walk(n, rng, chain);
    KeptTotal kept;
    const double temperature = cost.row_weight();
    double worst = 0.0;
    int made = 0;
    for (int t = 0; t < 20000; ++t) {
      const int index = static_cast<int>(rng() % n);
      const node& at = chain.at(index);
      const double x = at.x + static_cast<double>(rng() % 3) - 1.0, y = at.y + static_cast<double>(rng() % 3) - 1.0,
                   z = at.z + static_cast<double>(rng() % 3) - 1.0;
      if (t % 4999 == 0) {
        chain.move_bead(index, x, y, z);
        continue;
      }
      const double exact = cost.change(chain, n, index, x, y, z);
      const MoveScore score = cost.score(chain, n, index, x, y, z, kept);
      const double change = score.new_cost - score.old_cost;
      worst = std::max(worst, std::fabs(change - exact) / std::max(1.0, std::fabs(score.old_cost) / n));
      made += metropolis_step(cost, chain, n, index, x, y, z, score, kept, temperature, rng);
      if (t % 1013 == 0) {
        const double full = cost.total(chain, n);
        worst = std::max(worst, std::fabs(kept.total - full) / std::max(1.0, std::fabs(full) / n));
      }
    }
    EXPECT_LT(worst, 1e-9);
    EXPECT_GT(made, 2000);
  }
}

}  // namespace
