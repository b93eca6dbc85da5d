// Tests of the count cost: its scale and zero distance by hand, its total
// against a naive sum of the definition over a dense count matrix (random
// chains and counts, with and without the observed zeros), a move's change
// against two totals, balanced counts with masked beads against the naive
// sum of their balanced counts, rows kept full (signed targets only) giving
// the bits of listed rows, and the total the Metropolis trial keeps against
// a full recomputation over a long run; the likelihood sparse counts add, by
// hand, and a move's change with its push read beside the rows; a bead with
// its chain links alone moved with its row's bits; a move onto a bead's own
// place and one of a known change scored as their trials; a 10,000-bead fit of sparse counts within an address space of 500 MB.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "base/kernels/kernel_table.h"
#include "refinement/simulation.h"
#include "restraints/count_cost.h"
#include "restraints/restraints.h"
#include "support/metropolis_step.h"
#include "support/sanitizers.h"

namespace {

using Counts = std::vector<std::vector<double>>;  // n x n, symmetric, 0 where uncounted

// Reads only the upper half, so each pair appears once with i < j, in row order. Counts are cut to
// whole numbers, so a matrix entry must be a whole number for the cost and naive_total to see the
// same value.
ContactData contacts_of(const Counts& c) {
  ContactData data;
  data.bead_count = static_cast<int>(c.size());
  for (std::size_t i = 0; i < c.size(); ++i)
    for (std::size_t j = i + 1; j < c.size(); ++j)
      if (c[i][j] > 0) {
        data.pairs.emplace_back(static_cast<int>(i), static_cast<int>(j));
        data.counts.push_back(static_cast<std::uint32_t>(c[i][j]));
      }
  data.any_pair = !data.pairs.empty();
  return data;
}

// Takes its own copy because sorting reorders it. An even length gives the mean of the two middle
// values: 1, 2, 4, 8 gives 3. The vector must not be empty, since the even branch would then read
// before its start.
double numpy_median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Sparse counts (fewer than half the pairs of counted beads counted): each
// pair x < y the mean of the counts over the pairs a < b of its window, of
// the least half-width k (at most `widest`) whose (2k + 1)^2 pairs hold at
// least one counted pair, as the share of counted pairs at separations
// y - x - 2k to y - x + 2k has it; dense counts as read.
Counts spread_if_sparse(const Counts& c, int widest, double& share) {
  const int n = static_cast<int>(c.size());
  auto at = [&](int i, int j) { return c[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)]; };
  double counted = 0.0, beads = 0.0;
  for (int i = 0; i < n; ++i) {
    bool any = false;
    for (int j = 0; j < n; ++j) any = any || at(i, j) > 0;
    beads += any;
    for (int j = i + 1; j < n; ++j) counted += at(i, j) > 0;
  }
  share = counted / (beads * (beads - 1) / 2);
  if (share >= 0.5) return c;
  auto half_width = [&](int separation) {
    int k = 0;
    for (; k < widest; ++k) {
      double hits = 0.0, pairs = 0.0;
      for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
          if (std::abs(j - i - separation) <= 2 * k) {
            pairs += 1.0;
            hits += at(i, j) > 0;
          }
      if ((2 * k + 1) * (2 * k + 1) * hits / pairs >= 1.0) break;
    }
    return k;
  };
  Counts out(c.size(), std::vector<double>(c.size(), 0.0));
  for (int x = 0; x < n; ++x)
    for (int y = x + 1; y < n; ++y) {
      const int k = half_width(y - x);
      double sum = 0.0, pairs = 0.0;
      for (int a = std::max(0, x - k); a <= std::min(n - 1, x + k); ++a)
        for (int b = std::max(0, y - k); b <= std::min(n - 1, y + k); ++b)
          if (a < b) {
            pairs += 1.0;
            sum += at(a, b);
          }
      out[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)] = sum / pairs;
    }
  for (int x = 0; x < n; ++x)
    for (int y = 0; y < x; ++y) out[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)] = out[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
  return out;
}

// The definition, pair by pair, from the dense counts.
// `weights`: the beads' balancing weights, NaN where masked (empty: none).
double naive_total(const Counts& read, const Double_list& chain, const CountCostSettings& s,
                   const std::vector<double>& weights = {}) {
  const int n = static_cast<int>(read.size());
  double share = 1.0;
  // Windows of 15 x 15 pairs at alpha 1/3; 3 x 3 at the test's steeper
  // exponents, 1 and 2.
  const int widest = s.alpha > 0.34 ? 1 : 7;
  const Counts c = s.observed_zeros ? spread_if_sparse(read, widest, share) : read;
  const bool sparse = share < 0.5;
  auto at = [&](int i, int j) { return c[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)]; };
  std::vector<double> adjacent, all;
  double smallest = 1e300;
  std::vector<bool> has(static_cast<std::size_t>(n), false);
  std::vector<double> at_separation(static_cast<std::size_t>(n), 0.0);
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j)
      if (at(i, j) > 0) {
        all.push_back(std::pow(at(i, j), -s.alpha));
        if (j == i + 1) adjacent.push_back(all.back());
        smallest = std::min(smallest, at(i, j));
        has[static_cast<std::size_t>(i)] = has[static_cast<std::size_t>(j)] = true;
        at_separation[static_cast<std::size_t>(j - i)] += 1;
      }
  const double scale = s.link / numpy_median(adjacent.empty() ? all : adjacent);
  const double t0 = scale * std::pow(smallest / 2, -s.alpha);
  double sum = 0.0;
  if (sparse && s.likelihood) {
    // The likelihood of the counts as read: over the pairs of beads with a
    // count, 5 L^2 [(s' / d)^k + c k log(d / s')] with d at least 1.25 L,
    // k = 1 / alpha, s' = L lambda^alpha for lambda the mean count of
    // adjacent pairs of such beads.
    auto read_at = [&](int i, int j) { return read[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)]; };
    std::vector<bool> seen(static_cast<std::size_t>(n), false);
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) seen[static_cast<std::size_t>(i)] = seen[static_cast<std::size_t>(i)] || read_at(i, j) > 0;
    double adjacent_pairs = 0.0, adjacent_sum = 0.0;
    for (int i = 0; i + 1 < n; ++i)
      if (seen[static_cast<std::size_t>(i)] && seen[static_cast<std::size_t>(i) + 1]) {
        adjacent_pairs += 1.0;
        adjacent_sum += read_at(i, i + 1);
      }
    const double lambda = adjacent_sum > 0 ? adjacent_sum / adjacent_pairs : 1.0;
    const double s_l = s.link * std::pow(lambda, s.alpha), k = 1.0 / s.alpha;
    for (int i = 0; i < n; ++i)
      for (int j = i + 1; j < n; ++j) {
        if (!seen[static_cast<std::size_t>(i)] || !seen[static_cast<std::size_t>(j)]) continue;
        const node& a = chain.at(i);
        const node& b = chain.at(j);
        const double d = std::max(1.25 * s.link, std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) +
                                                           (a.z - b.z) * (a.z - b.z)));
        sum += 5.0 * s.link * s.link * (std::pow(s_l / d, k) + read_at(i, j) * k * std::log(d / s_l));
      }
  }
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j) {
      const node& a = chain.at(i);
      const node& b = chain.at(j);
      const double d = std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
      // Sparse counts hold their chain links 30 times as stiff as a count,
      // and so does a masked bead.
      auto masked = [&](int bead) { return !weights.empty() && std::isnan(weights[static_cast<std::size_t>(bead)]); };
      const double link_weight = j == i + 1 && (sparse || masked(i) || masked(j)) ? 30.0 : 1.0;
      if (at(i, j) > 0) {
        const double t = scale * std::pow(at(i, j), -s.alpha);
        sum += link_weight * (d - t) * (d - t);
      } else if (j == i + 1) {
        sum += link_weight * (d - s.link) * (d - s.link);
      } else if (s.observed_zeros && has[static_cast<std::size_t>(i)] && has[static_cast<std::size_t>(j)]) {
        const double f = sparse ? std::min(10.0, std::sqrt(1.0 / share)) : at_separation[static_cast<std::size_t>(j - i)] / (n - (j - i));
        const double short_by = std::max(0.0, t0 - d);
        sum += s.w0 * f * short_by * short_by;
      }
    }
  return sum;
}

// Random counts (some beads without any; about 2 in 3 pairs counted, or 1 in
// `sparse_every` when that is above 0) and a random chain, on the lattice or
// off it.
struct Case {
  Counts counts;
  Double_list chain;
};

void random_case(int n, std::mt19937_64& rng, bool lattice, Case& k, unsigned sparse_every = 0) {
  k.counts.assign(static_cast<std::size_t>(n), std::vector<double>(static_cast<std::size_t>(n), 0.0));
  std::vector<bool> silent(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) silent[static_cast<std::size_t>(i)] = rng() % 7 == 0;
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j) {
      if (silent[static_cast<std::size_t>(i)] || silent[static_cast<std::size_t>(j)]) continue;
      if (sparse_every > 0 ? rng() % sparse_every != 0 : rng() % 3 == 0) continue;
      const double c = static_cast<double>(1 + rng() % (400 / (j - i)));
      k.counts[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = c;
      k.counts[static_cast<std::size_t>(j)][static_cast<std::size_t>(i)] = c;
    }
  std::uniform_real_distribution<double> u(0.0, 40.0);
  for (int i = 0; i < n; ++i) {
    if (lattice) k.chain.append_node(static_cast<double>(rng() % 40), static_cast<double>(rng() % 40), static_cast<double>(rng() % 40));
    else k.chain.append_node(u(rng), u(rng), u(rng));
  }
}

TEST(CountCost, ScaleAndZeroDistanceByHand) {
  // Adjacent counts 8, 1 and 27: c^(-1/3) = 0.5, 1, 1/3, median 0.5, so
  // s = 8 / 0.5 = 16; the smallest count is 1, t0 = 16 (1/2)^(-1/3).
  Counts c(5, std::vector<double>(5, 0.0));
  auto set = [&](int i, int j, double v) { c[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = c[static_cast<std::size_t>(j)][static_cast<std::size_t>(i)] = v; };
  set(0, 1, 8);
  set(1, 2, 1);
  set(2, 3, 27);
  set(0, 2, 64);
  // The numbers expected below rest on the default settings: link 8, alpha 1/3, w0 0.1 and
  // observed zeros on. Changing a default changes them.
  const CountCost cost(contacts_of(c), CountCostSettings{});
  EXPECT_DOUBLE_EQ(cost.scale(), 16.0);
  EXPECT_NEAR(cost.zero_distance(), 16.0 * std::cbrt(2.0), 1e-12);
  // 64^(-1/3) is 1/4, and 16 / 4 = 4.
  EXPECT_DOUBLE_EQ(cost.wish(64), 4.0);
  // Chain neighbours: 16 (count 1), 8, 16/3 and the uncounted link 3-4 at L.
  EXPECT_DOUBLE_EQ(cost.longest_link_wish(), 16.0);

  // The chain on a line, 10 apart: pairs (0,1) 2^2, (1,2) 6^2, (2,3) (10 -
  // 16/3)^2, (0,2) 16^2, the link (3,4) 2^2; the zeros (0,3) at 30 and (1,3)
  // at 20 are beyond t0 = 20.16 only for (0,3): (1,3) adds 0.1 x share of
  // separation 2 (1 of 3 pairs) x 0.16^2. Bead 4 has no count: no zeros.
  Double_list chain;
  for (int i = 0; i < 5; ++i) chain.append_node(10.0 * i, 0.0, 0.0);
  // Positive, about 0.16, so the pair (1,3) is just inside t0 and its zero term is really tested.
  const double short_by = 16.0 * std::cbrt(2.0) - 20.0;
  const double expected = 4.0 + 36.0 + (10.0 - 16.0 / 3.0) * (10.0 - 16.0 / 3.0) + 256.0 + 4.0 +
                          0.1 * (1.0 / 3.0) * short_by * short_by;
  EXPECT_NEAR(cost.total(chain, 5), expected, 1e-9);
}

TEST(CountCost, SparseCountsAddTheirLikelihoodByHand) {
  // Beads 0..3 on a line, 8 apart, counts (0,1) 1 and (2,3) 8: 2 of 6 pairs,
  // sparse. Adjacent pairs 3, their counts 9: lambda 3, s' = 8 x 3^(1/3),
  // s'^3 = 1536. Adjacent pairs at 8 score as at 1.25 L = 10: the pushes
  // 3 x 1536 / 1000, 2 x 1536 / 16^3 and 1536 / 24^3; the pulls (1 + 8) x 3
  // x log(10 / s'); weight 5 x 8^2. The likelihood is what the cost adds.
  Counts c(4, std::vector<double>(4, 0.0));
  c[0][1] = c[1][0] = 1;
  c[2][3] = c[3][2] = 8;
  Double_list chain;
  for (int i = 0; i < 4; ++i) chain.append_node(8.0 * i, 0.0, 0.0);
  CountCostSettings s;
  const CountCost with(contacts_of(c), s);
  s.likelihood = false;
  const CountCost without(contacts_of(c), s);
  ASSERT_TRUE(with.sparse());
  EXPECT_TRUE(with.likelihood());
  EXPECT_FALSE(without.likelihood());
  const double scale = 8.0 * std::cbrt(3.0);
  const double expected =
      320.0 * (3.0 * 1.536 + 2.0 * 1536.0 / 4096.0 + 1536.0 / 13824.0 + 27.0 * std::log(10.0 / scale));
  EXPECT_NEAR(with.total(chain, 4) - without.total(chain, 4), expected, 1e-9 * std::fabs(expected));
  // Bead 3 moved 8 further out: the pushes of (2,3), (1,3), (0,3) and the
  // pull of (2,3) change.
  const double moved = 320.0 * (1536.0 / 4096.0 - 1.536 + 1536.0 / 13824.0 - 1536.0 / 4096.0 + 1536.0 / 32768.0 -
                                1536.0 / 13824.0 + 24.0 * std::log(16.0 / 10.0));
  EXPECT_NEAR(with.change(chain, 4, 3, 32.0, 0.0, 0.0) - without.change(chain, 4, 3, 32.0, 0.0, 0.0), moved,
              1e-9 * std::fabs(moved));
}

TEST(CountCost, TotalIsTheSumOfTheDefinition) {
  std::mt19937_64 rng(11);
  for (int round = 0; round < 24; ++round) {
    const int n = 3 + static_cast<int>(rng() % 40);
    for (bool zeros : {true, false}) {
      // Sparse counts in every other round.
      const unsigned sparse_every = round % 4 < 2 ? 0u : 2u + static_cast<unsigned>(rng() % 10);
      SCOPED_TRACE(testing::Message() << "round " << round << " n " << n << " zeros " << zeros << " sparse "
                                      << sparse_every);
      Case k;
      random_case(n, rng, round % 2 == 0, k, sparse_every);
      CountCostSettings s;
      s.alpha = round % 3 == 0 ? 1.0 : (round % 3 == 1 ? 1.0 / 3.0 : 2.0);
      s.w0 = round % 4 == 0 ? 0.01 : 0.1;
      s.observed_zeros = zeros;
      const ContactData data = contacts_of(k.counts);
      if (data.pairs.empty()) continue;
      double share = 1.0;
      spread_if_sparse(k.counts, 1, share);
      const double naive = naive_total(k.counts, k.chain, s);
      // Sparse zeros in the rows and found near each bead.
      for (double rows_per_count : {4.0, 0.0}) {
        s.zero_rows_per_count = rows_per_count;
        s.zero_row_pairs = rows_per_count;
        const CountCost cost(data, s);
        EXPECT_EQ(cost.sparse(), zeros && share < 0.5);
        EXPECT_EQ(cost.zeros_found_near(), cost.sparse() && rows_per_count == 0.0);
        EXPECT_EQ(cost.likelihood(), cost.sparse());
        EXPECT_NEAR(cost.total(k.chain, n), naive, 1e-9 * std::max(1.0, std::fabs(naive)));
      }
    }
  }
}

// Balanced counts: the cost reads c w_a w_b; a masked bead (NaN weight)
// keeps its chain links only, even where a balanced count was left for it,
// each 30 times as stiff as a count.
TEST(CountCost, BalancedCountsAndMaskedBeads) {
  std::mt19937_64 rng(17);
  std::uniform_real_distribution<double> u(0.2, 3.0);
  for (int round = 0; round < 12; ++round) {
    const int n = 6 + static_cast<int>(rng() % 30);
    for (bool zeros : {true, false}) {
      SCOPED_TRACE(testing::Message() << "round " << round << " n " << n << " zeros " << zeros);
      Case k;
      random_case(n, rng, round % 2 == 0, k);
      ContactData data = contacts_of(k.counts);
      if (data.pairs.empty()) continue;
      data.weights.resize(static_cast<std::size_t>(n));
      for (double& w : data.weights) w = u(rng);
      const std::size_t masked[] = {rng() % static_cast<unsigned>(n), rng() % static_cast<unsigned>(n)};
      for (std::size_t m : masked) data.weights[m] = std::nan("");
      // The reference: the balanced counts, with the masked beads' rows empty.
      Counts balanced(static_cast<std::size_t>(n), std::vector<double>(static_cast<std::size_t>(n), 0.0));
      for (std::size_t p = 0; p < data.pairs.size(); ++p) {
        const auto [a, b] = data.pairs[p];
        const double w = data.weights[static_cast<std::size_t>(a)] * data.weights[static_cast<std::size_t>(b)];
        data.balanced.push_back(static_cast<double>(data.counts[p]) * (std::isnan(w) ? 1.0 : w));
        if (!std::isnan(w))
          balanced[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)] =
              balanced[static_cast<std::size_t>(b)][static_cast<std::size_t>(a)] = data.balanced.back();
      }
      CountCostSettings s;
      s.observed_zeros = zeros;
      const CountCost cost(data, s);
      const double naive = naive_total(balanced, k.chain, s, data.weights);
      EXPECT_NEAR(cost.total(k.chain, n), naive, 1e-9 * std::max(1.0, std::fabs(naive)));
    }
  }
}

TEST(CountCost, ChangeIsTheDifferenceOfTwoTotals) {
  std::mt19937_64 rng(5);
  for (int round = 0; round < 20; ++round) {
    const int n = 2 + static_cast<int>(rng() % 50);
    Case k;
    random_case(n, rng, round % 2 == 0, k, round % 4 == 1 ? 6u : 0u);
    const ContactData data = contacts_of(k.counts);
    if (data.pairs.empty()) continue;
    CountCostSettings s;
    s.observed_zeros = round % 3 != 0;
    s.zero_rows_per_count = s.zero_row_pairs = round % 8 == 1 ? 0.0 : 4.0;
    const CountCost cost(data, s);
    for (int m = 0; m < 20; ++m) {
      const int index = static_cast<int>(rng() % static_cast<unsigned>(n));
      const node old = k.chain.at(index);
      const double x = old.x + static_cast<double>(rng() % 3) - 1.0, y = old.y + static_cast<double>(rng() % 3) - 1.0,
                   z = old.z + 0.5 * static_cast<double>(rng() % 5) - 1.0;
      const double before = cost.total(k.chain, n);
      const double change = cost.change(k.chain, n, index, x, y, z);
      k.chain.move_bead(index, x, y, z);
      const double after = cost.total(k.chain, n);
      EXPECT_NEAR(change, after - before, 1e-9 * std::max(1.0, std::fabs(before))) << "round " << round << " move " << m;
    }
  }
}

// A bead of a chain without observed zeros whose row holds its chain links
// alone (most beads of a fine chain) is moved without reading its row: its
// change has the bits of the row kernel over those links (L, weight 1, no
// cap), at both ends of the chain and in between, on the lattice and off it.
TEST(CountCost, ABeadWithItsLinksAloneChangesWithItsRowsBits) {
  std::mt19937_64 rng(41);
  for (int n : {4, 30, 60}) {
    for (bool lattice : {true, false}) {
      SCOPED_TRACE(testing::Message() << n << " beads" << (lattice ? ", on the lattice" : ""));
      Case k;
      random_case(n, rng, lattice, k, 40);
      // The end beads without counts; a count inside, so that the cost has a scale.
      for (int end : {0, n - 1})
        for (int j = 0; j < n; ++j)
          k.counts[static_cast<std::size_t>(end)][static_cast<std::size_t>(j)] =
              k.counts[static_cast<std::size_t>(j)][static_cast<std::size_t>(end)] = 0.0;
      k.counts[1][static_cast<std::size_t>(n - 2)] = k.counts[static_cast<std::size_t>(n - 2)][1] = 5.0;
      CountCostSettings s;
      s.observed_zeros = false;
      const CountCost cost(contacts_of(k.counts), s);
      int links_alone = 0;
      for (int i = 0; i < n; ++i) {
        bool counted = false;
        for (double c : k.counts[static_cast<std::size_t>(i)]) counted = counted || c > 0.0;
        if (counted) continue;
        ++links_alone;
        std::vector<int> other;
        if (i > 0) other.push_back(i - 1);
        if (i + 1 < n) other.push_back(i + 1);
        const std::vector<double> target(other.size(), s.link), weight(other.size(), 1.0),
            cap(other.size(), INFINITY);
        const CountRow row{other.data(), target.data(), weight.data(), cap.data()};
        const node& at = k.chain.at(i);
        for (int m = 0; m < 6; ++m) {
          const double to[3] = {at.x + static_cast<double>(m % 3) - 1.0, at.y + (m < 3 ? 1.0 : -1.0),
                                at.z + (lattice ? 0.0 : 0.25 * m)};
          const double from[3] = {at.x, at.y, at.z};
          EXPECT_EQ(cost.change(k.chain, n, i, to[0], to[1], to[2]),
                    plain_kernels().count_row_change(k.chain.places(), row, 0, other.size(), to, from))
              << "bead " << i << ", move " << m;
        }
      }
      EXPECT_GE(links_alone, 2);
    }
  }
}

// The likelihood's push read beside the rows (listed or full; not where the
// zeros are found near, whose rows lack the far beads): a move's change,
// of the whole chain and of prefixes, against two totals of the
// definition, on the lattice (the pulls' logarithms from the table) and off it.
TEST(CountCost, TheLikelihoodBesideTheRowsIsTheDifferenceOfTwoTotals) {
  struct Setup {
    const char* name;
    bool full_rows;
    double zero_rows_per_count;
    bool push_in_rows;
  } setups[] = {{"listed rows", false, 4.0, true}, {"full rows", true, 4.0, true}, {"zeros found near", true, 0.0, false}};
  for (const Setup& setup : setups) {
    std::mt19937_64 rng(23);
    for (int round = 0; round < 6; ++round) {
      const int n = 8 + static_cast<int>(rng() % 40);
      SCOPED_TRACE(testing::Message() << setup.name << ", round " << round << ", n " << n);
      Case k;
      random_case(n, rng, round % 2 == 0, k, 6u);
      const ContactData data = contacts_of(k.counts);
      CountCostSettings s;
      s.full_rows = setup.full_rows;
      s.zero_rows_per_count = s.zero_row_pairs = setup.zero_rows_per_count;
      const CountCost cost(data, s);
      ASSERT_TRUE(cost.likelihood());
      EXPECT_EQ(cost.push_in_rows(), setup.push_in_rows);
      for (int m = 0; m < 30; ++m) {
        const int index = static_cast<int>(rng() % static_cast<unsigned>(n));
        const int prefix = m % 3 == 0 ? index + 1 + static_cast<int>(rng() % static_cast<unsigned>(n - index)) : n;
        const node old = k.chain.at(index);
        const double x = old.x + static_cast<double>(rng() % 5) - 2.0, y = old.y + static_cast<double>(rng() % 3) - 1.0,
                     z = old.z + (m % 4 == 0 ? 0.5 : 1.0);
        const double before = cost.total(k.chain, prefix), naive_before = naive_total(k.counts, k.chain, s);
        const double change = cost.change(k.chain, prefix, index, x, y, z);
        k.chain.move_bead(index, x, y, z);
        EXPECT_NEAR(change, cost.total(k.chain, prefix) - before, 1e-9 * std::max(1.0, std::fabs(before)))
            << "bead " << index << " of " << prefix;
        if (prefix == n) {
          EXPECT_NEAR(change, naive_total(k.counts, k.chain, s) - naive_before, 1e-9 * std::max(1.0, std::fabs(before)))
              << "bead " << index;
        }
      }
    }
  }
}

// Every bead counted: each row with a term for every other bead is kept
// full, and its totals (of the whole chain and of prefixes) and changes are
// those of the listed rows bit for bit (sparse full rows take their windowed
// counts row by row as the windows are made, listed rows from all of them
// held). A separation without any count (the farthest, where asked) leaves
// the dense rows that span it listed.
TEST(CountCost, FullRowsGiveTheBitsOfListedRows) {
  struct Shape {
    const char* name;
    unsigned counted_in_10;  // share of the pairs counted
    bool farthest_uncounted;
  } shapes[] = {{"dense", 9, false}, {"dense, farthest pair uncounted", 9, true}, {"sparse", 1, false}};
  std::mt19937_64 rng(31);
  for (const Shape& shape : shapes) {
    for (int round = 0; round < 6; ++round) {
      const int n = 6 + static_cast<int>(rng() % 40);
      SCOPED_TRACE(testing::Message() << shape.name << ", n " << n);
      Case k;
      random_case(n, rng, round % 2 == 0, k);
      std::vector<bool> at_separation(static_cast<std::size_t>(n), false);
      for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) {
          const bool counted = j == i + 1 || (rng() % 10 < shape.counted_in_10 &&
                                              !(shape.farthest_uncounted && j - i == n - 1));
          k.counts[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] =
              k.counts[static_cast<std::size_t>(j)][static_cast<std::size_t>(i)] = counted ? 1.0 + rng() % 50 : 0.0;
          if (counted) at_separation[static_cast<std::size_t>(j - i)] = true;
        }
      // A row is full when every other bead has a term: a count, a link or
      // an observed zero (sparse: always; dense: where its separation has a count).
      int full_rows = 0;
      for (int i = 0; i < n; ++i) {
        bool full = true;
        for (int j = 0; j < n; ++j)
          full = full && (j == i || shape.counted_in_10 < 5 || at_separation[static_cast<std::size_t>(std::abs(i - j))]);
        full_rows += full;
      }
      const ContactData data = contacts_of(k.counts);
      CountCostSettings s;
      const CountCost full(data, s);
      s.full_rows = false;
      const CountCost listed(data, s);
      EXPECT_EQ(full.sparse(), shape.counted_in_10 < 5);
      EXPECT_EQ(full.full_row_count(), full_rows);
      if (shape.farthest_uncounted) {
        EXPECT_LE(full.full_row_count(), n - 2);
      }
      EXPECT_EQ(listed.full_row_count(), 0);
      EXPECT_EQ(full.row_weight(), listed.row_weight());
      EXPECT_EQ(full.longest_link_wish(), listed.longest_link_wish());
      const double naive = naive_total(k.counts, k.chain, CountCostSettings{});
      EXPECT_NEAR(full.total(k.chain, n), naive, 1e-9 * std::max(1.0, naive));
      for (int prefix : {n, n - 1, n / 2, 1}) EXPECT_EQ(full.total(k.chain, prefix), listed.total(k.chain, prefix));
      for (int m = 0; m < 40; ++m) {
        const int index = static_cast<int>(rng() % static_cast<unsigned>(n));
        const int prefix = m % 4 == 0 ? index + 1 + static_cast<int>(rng() % static_cast<unsigned>(n - index)) : n;
        const node& at = k.chain.at(index);
        const double x = at.x + 1.0, y = at.y - 1.0, z = at.z + (m % 3 == 0 ? 0.5 : 0.0);
        EXPECT_EQ(full.change(k.chain, prefix, index, x, y, z), listed.change(k.chain, prefix, index, x, y, z))
            << "bead " << index << " of " << prefix;
      }
    }
  }
}

TEST(CountCost, AMoveOntoAnotherBeadIsRefused) {
  // Beads 0..3 on a line, 1 apart; bead 3 of a 3-bead prefix does not count.
  Counts c(4, std::vector<double>(4, 0.0));
  c[0][1] = c[1][0] = c[1][2] = c[2][1] = c[2][3] = c[3][2] = 5;
  const CountCost cost(contacts_of(c), CountCostSettings{});
  Double_list chain;
  for (int i = 0; i < 4; ++i) chain.append_node(static_cast<double>(i), 0.0, 0.0);
  struct Move {
    int n, index;
    double x;
    bool refused;
  } moves[] = {{4, 0, 1.0, true}, {4, 0, 3.0, true}, {4, 0, 0.0, false}, {4, 0, 4.0, false},
               {3, 0, 3.0, false}, {3, 1, 2.0, true}};
  for (const Move& m : moves) {
    SCOPED_TRACE(testing::Message() << "bead " << m.index << " to x " << m.x << " of " << m.n);
    EXPECT_EQ(cost.forbids(chain, m.n, m.index, m.x, 0.0, 0.0), m.refused);
  }
}

TEST(CountCost, KeptTotalFollowsTheChainOverALongRun) {
  // Dense counts and sparse ones (zeros in the rows).
  for (unsigned sparse_every : {0u, 6u}) {
    SCOPED_TRACE(testing::Message() << "sparse " << sparse_every);
    std::mt19937_64 rng(3);
    const int n = 60;
    Case k;
    random_case(n, rng, true, k, sparse_every);
    auto restraints = make_restraints(n, Matrix(), Matrix(), 0, ContactData{0, {}}, 2.0, CostSettings{},
                                      contacts_of(k.counts));
    ModelSettings settings;
    settings.lattice_size = 5 * n;
    settings.d1 = 40.0;
    const CountCost& cost = restraints.coarse->count_cost();
    EXPECT_EQ(cost.sparse(), sparse_every > 0);
    settings.temperature = cost.row_weight();
    Simulation model(restraints, settings, 9);
    for (int i = 0; i < n; ++i) model.state.chain.append_node(100.0 + 3.0 * i, 150.0, 150.0);
    double worst = 0.0;
    for (int t = 0; t < 200000; ++t) {
      model.simulate_once(CostKind::counts, ChainId::coarse);
      if (t % 1000 == 0) model.state.temperature *= 0.97;
      if (t % 97 == 0) {
        const double full = cost.total(model.state.chain, n);
        worst = std::max(worst, std::fabs(model.state.current_cost - full) / std::max(1.0, std::fabs(full)));
      }
    }
    EXPECT_LT(worst, 1e-9);
    EXPECT_GT(model.state.counters.kept, 1000);
  }
}

// What a stretch of the chain is scored with: a move onto a bead's own
// place (kept_cost) and a move whose change is known (score_known) give the
// bits and the keeping of score() itself, trial after trial through the
// recounts, kept moves among them, with listed rows and with full ones.
TEST(CountCost, AnOwnPlaceAndAKnownChangeScoreAsTheirTrials) {
  for (bool every_bead_counted : {false, true}) {
    SCOPED_TRACE(every_bead_counted ? "full rows" : "listed rows");
    std::mt19937_64 rng(23);
    const int n = 30;
    Case k;
    random_case(n, rng, true, k);
    // Every bead counted through its links, or bead 5 without a count.
    for (int i = 0; i + 1 < n; ++i)
      k.counts[static_cast<std::size_t>(i)][static_cast<std::size_t>(i) + 1] =
          k.counts[static_cast<std::size_t>(i) + 1][static_cast<std::size_t>(i)] = 10.0;
    if (!every_bead_counted)
      for (int j = 0; j < n; ++j) k.counts[5][static_cast<std::size_t>(j)] = k.counts[static_cast<std::size_t>(j)][5] = 0.0;
    const CountCost cost(contacts_of(k.counts), CountCostSettings{});
    EXPECT_EQ(2 * cost.full_row_count() >= n, every_bead_counted);
    KeptTotal known, scored;
    for (int t = 0; t < 40 * n; ++t) {
      const int i = static_cast<int>(rng() % static_cast<unsigned>(n));
      const node own = k.chain.at(i);
      const double own_cost = cost.kept_cost(k.chain, n, i, known);
      EXPECT_EQ(own_cost, cost.score(k.chain, n, i, own.x, own.y, own.z, scored).old_cost) << "trial " << t;
      EXPECT_EQ(known.moves_since_full, scored.moves_since_full);
      cost.keep(k.chain, own_cost, known);
      cost.keep(k.chain, own_cost, scored);
      const double x = own.x + static_cast<double>(rng() % 3) - 1.0, y = own.y + 1.0, z = own.z;
      const MoveScore a = cost.score_known(k.chain, n, i, x, y, z, known, cost.change(k.chain, n, i, x, y, z));
      const MoveScore b = cost.score(k.chain, n, i, x, y, z, scored);
      EXPECT_EQ(a.old_cost, b.old_cost) << "trial " << t;
      EXPECT_EQ(a.new_cost, b.new_cost) << "trial " << t;
      const bool made = t % 3 == 0;
      if (made) k.chain.move_bead(i, x, y, z);
      cost.keep(k.chain, made ? a.new_cost : a.old_cost, known);
      cost.keep(k.chain, made ? b.new_cost : b.old_cost, scored);
    }
  }
}

TEST(CountCost, KeptRowSumsGiveEachTrialsChange) {
  // A trial's change from the kept row sums against the change read from the
  // rows afresh, over Metropolis runs whose kept moves update the sums, with
  // moves made outside the trials (the sums recounted) and trials of a part
  // of the chain (scored as by any cost) among them.
  struct Setup {
    const char* name;
    unsigned sparse_every;  // 0: dense
    bool every_bead;        // every bead counted, in full rows (else listed rows)
    bool zeros_near;
    bool gap;  // no pair at separation n - 3: beads 0 to 2 and n - 3 to n - 1 list their rows
  };
  const Setup setups[] = {{"full rows", 0, true, false, false},
                          {"full rows and the listed rows of six beads", 0, true, false, true},
                          {"listed rows, dense", 0, false, false, false},
                          {"listed rows with their zeros", 6, false, false, false},
                          {"zeros found near", 8, false, true, false}};
  for (const Setup& setup : setups) {
    SCOPED_TRACE(setup.name);
    std::mt19937_64 rng(17);
    const int n = 70;
    Case k;
    random_case(n, rng, true, k, setup.sparse_every);
    if (setup.every_bead)
      for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
          if (i != j) k.counts[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = 1.0 + (i * j + i + j) % 7;
    if (setup.gap)
      for (int i = 0; i + n - 3 < n; ++i)
        k.counts[static_cast<std::size_t>(i)][static_cast<std::size_t>(i + n - 3)] =
            k.counts[static_cast<std::size_t>(i + n - 3)][static_cast<std::size_t>(i)] = 0.0;
    CountCostSettings s;
    s.full_rows = setup.every_bead;
    if (setup.zeros_near) s.zero_rows_per_count = s.zero_row_pairs = 0.0;
    const CountCost cost(contacts_of(k.counts), s);
    EXPECT_EQ(cost.full_row_count(), !setup.every_bead ? 0 : setup.gap ? n - 6 : n);
    EXPECT_EQ(cost.zeros_found_near(), setup.zeros_near);
    KeptTotal kept;
    double temperature = 3.0 * cost.row_weight(), worst = 0.0;
    int made = 0;
    for (int t = 0; t < 30000; ++t) {
      const int index = static_cast<int>(rng() % n);
      const node& at = k.chain.at(index);
      const double x = at.x + static_cast<double>(rng() % 3) - 1.0, y = at.y + static_cast<double>(rng() % 3) - 1.0,
                   z = at.z + static_cast<double>(rng() % 3) - 1.0;
      if (t % 211 == 0) {
        k.chain.move_bead(index, x, y, z);
        continue;
      }
      const int beads = t % 97 == 0 ? n - 5 : n;
      if (index >= beads) continue;
      const double exact = cost.change(k.chain, beads, index, x, y, z);
      const MoveScore score = cost.score(k.chain, beads, index, x, y, z, kept);
      const double change = score.new_cost - score.old_cost;
      worst = std::max(worst, std::fabs(change - exact) / std::max(1.0, std::fabs(kept.total) / n));
      made += metropolis_step(cost, k.chain, beads, index, x, y, z, score, kept, temperature, rng);
      if (t % 1000 == 0) temperature *= 0.9;
    }
    EXPECT_LT(worst, 1e-9);
    EXPECT_GT(made, 3000);
  }
}

TEST(CountCost, AKeptTotalTakenOverByAnotherCostIsRecounted) {
  // Three costs of the same chain (full rows of two sets of counts, listed
  // rows of a third) scoring through one KeptTotal by turns: each trial gives
  // its own cost's change and total, never another's kept sums.
  std::mt19937_64 rng(29);
  const int n = 40;
  Case first, second, sparse;
  random_case(n, rng, true, first);
  random_case(n, rng, true, second);
  random_case(n, rng, true, sparse, 6u);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      if (i != j) {
        first.counts[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = 1.0 + (i + j) % 5;
        second.counts[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = 1.0 + (i * j) % 9;
      }
  CountCostSettings listed;
  listed.full_rows = false;
  const CountCost costs[] = {CountCost(contacts_of(first.counts), CountCostSettings{}),
                             CountCost(contacts_of(second.counts), CountCostSettings{}),
                             CountCost(contacts_of(sparse.counts), listed)};
  ASSERT_EQ(costs[0].full_row_count(), n);
  ASSERT_EQ(costs[1].full_row_count(), n);
  ASSERT_EQ(costs[2].full_row_count(), 0);
  Double_list& chain = first.chain;
  KeptTotal kept;
  for (int t = 0; t < 600; ++t) {
    const CountCost& cost = costs[(t / 2) % 3];
    const int index = static_cast<int>(rng() % n);
    const node& at = chain.at(index);
    const double x = at.x + 1.0, y = at.y, z = at.z - 1.0;
    const MoveScore score = cost.score(chain, n, index, x, y, z, kept);
    EXPECT_NEAR(score.old_cost, cost.total(chain, n), 1e-9 * std::max(1.0, score.old_cost)) << t;
    EXPECT_NEAR(score.new_cost - score.old_cost, cost.change(chain, n, index, x, y, z),
                1e-9 * std::max(1.0, score.old_cost)) << t;
    cost.keep(chain, score.old_cost, kept);  // refused: the chain stays
  }
}

TEST(CountCost, KeptTotalWithZerosFoundNearFollowsTheChain) {
  // Sparse counts whose zeros are found near a move: a Metropolis loop of
  // lattice steps over the cost's kept total, checked against full totals.
  std::mt19937_64 rng(21);
  const int n = 80;
  Case k;
  random_case(n, rng, true, k, 8u);
  CountCostSettings s;
  s.zero_rows_per_count = s.zero_row_pairs = 0.0;
  const CountCost cost(contacts_of(k.counts), s);
  ASSERT_TRUE(cost.zeros_found_near());
  KeptTotal kept;
  double temperature = cost.row_weight(), worst = 0.0;
  int moved = 0;
  for (int t = 0; t < 100000; ++t) {
    const int index = static_cast<int>(rng() % n);
    const node& at = k.chain.at(index);
    const double x = at.x + static_cast<double>(rng() % 3) - 1.0, y = at.y + static_cast<double>(rng() % 3) - 1.0,
                 z = at.z + static_cast<double>(rng() % 3) - 1.0;
    const MoveScore score = cost.score(k.chain, n, index, x, y, z, kept);
    moved += metropolis_step(cost, k.chain, n, index, x, y, z, score, kept, temperature, rng);
    if (t % 1000 == 0) temperature *= 0.95;
    if (t % 89 == 0) {
      const double full = cost.total(k.chain, n);
      worst = std::max(worst, std::fabs(kept.total - full) / std::max(1.0, std::fabs(full)));
    }
  }
  EXPECT_LT(worst, 1e-9);
  EXPECT_GT(moved, 1000);
}

// The address space of this process before a test adds to it (VmSize of
// /proc/self/status), in bytes; 0 where it cannot be read.
long long own_address_space() {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (f == nullptr) return 0;
  char line[256];
  long long kb = 0;
  while (std::fgets(line, sizeof line, f) != nullptr)
    if (std::sscanf(line, "VmSize: %lld kB", &kb) == 1) break;
  std::fclose(f);
  return kb * 1024;
}

// A fit under an address-space limit, in a child process: the counts that
// `make` gives, their count cost (of the form `form_holds` asks for) and a
// Metropolis run of 20,000 trials on a random walk of lattice steps, whose
// kept total must end at the full recount after at least 1,000 moves. The
// limit is `limit` bytes, counted above the child's own address space where
// `above_own`. Returns the child's exit status: 0 when all of that held;
// 9, 10: no limit set; 11: not of the form asked for; 12: too few moves made
// or the kept total drifted; 13: out of memory or a failure.
int fit_under_limit(long long limit, bool above_own, unsigned seed,
                    const std::function<ContactData(std::mt19937_64&)>& make,
                    const std::function<bool(const CountCost&)>& form_holds,
                    const CountCostSettings& settings = CountCostSettings{}) {
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    if (above_own) {
      const long long own = own_address_space();
      if (own <= 0) _exit(9);
      limit += own;
    }
    const rlimit rl{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
    if (setrlimit(RLIMIT_AS, &rl) != 0) _exit(10);
    try {
      std::mt19937_64 rng(seed);
      const ContactData data = make(rng);
      const int beads = data.bead_count;
      const CountCost cost(data, settings);
      if (!form_holds(cost)) _exit(11);
      Double_list chain;
      double x = 200.0, y = 200.0, z = 200.0;
      for (int i = 0; i < beads; ++i) {
        chain.append_node(x, y, z);
        auto step = [&](double& v) { v = std::clamp(v + static_cast<double>(rng() % 5) - 2.0, 100.0, 300.0); };
        step(x);
        step(y);
        step(z);
      }
      KeptTotal kept;
      const double temperature = cost.row_weight();
      int made = 0;
      for (int t = 0; t < 20000; ++t) {
        const int index = static_cast<int>(rng() % static_cast<unsigned>(beads));
        const node& at = chain.at(index);
        const double tx = at.x + static_cast<double>(rng() % 3) - 1.0, ty = at.y + static_cast<double>(rng() % 3) - 1.0,
                     tz = at.z + static_cast<double>(rng() % 3) - 1.0;
        const MoveScore score = cost.score(chain, beads, index, tx, ty, tz, kept);
        made += metropolis_step(cost, chain, beads, index, tx, ty, tz, score, kept, temperature, rng, true);
      }
      if (made < 1000) _exit(12);
      const double full = cost.total(chain, beads);
      _exit(std::fabs(kept.total - full) <= 1e-9 * std::max(1.0, std::fabs(full)) ? 0 : 12);
    } catch (...) {
      _exit(13);
    }
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// A 10,000-bead chain whose counts reach 8 beads along it (0.16 % of the
// pairs): its terms grow with the beads and counted pairs, not with their
// square (rows with every pair would take 2.8 GB), so building the cost and
// the run fit in 500 MB of address space.
TEST(CountCost, ATenThousandBeadFitOfSparseCountsFitsInFiveHundredMegabytes) {
#ifdef CHROMANNEAL_SANITIZER_RESERVES
  GTEST_SKIP() << "the sanitizer reserves more address space than the limit";
#endif
  auto make = [](std::mt19937_64& rng) {
    constexpr int kBeads = 10000;
    ContactData data;
    data.bead_count = kBeads;
    for (int i = 0; i < kBeads; ++i)
      for (int j = i + 1; j < std::min(kBeads, i + 9); ++j) {
        data.pairs.emplace_back(i, j);
        data.counts.push_back(static_cast<std::uint32_t>(1 + rng() % static_cast<unsigned>(40 / (j - i))));
      }
    return data;
  };
  auto sparse_with_zeros_near = [](const CountCost& cost) { return cost.sparse() && cost.zeros_found_near(); };
  EXPECT_EQ(fit_under_limit(500LL << 20, false, 41, make, sparse_with_zeros_near), 0);
}

// Every pair of `beads` beads counted, counts falling with separation.
ContactData every_pair_counted(int beads, std::mt19937_64& rng) {
  ContactData data;
  data.bead_count = beads;
  const std::size_t pairs = static_cast<std::size_t>(beads) * (beads - 1) / 2;
  data.pairs.reserve(pairs);
  data.counts.reserve(pairs);
  for (int i = 0; i < beads; ++i)
    for (int j = i + 1; j < beads; ++j) {
      data.pairs.emplace_back(i, j);
      data.counts.push_back(static_cast<std::uint32_t>(1 + rng() % static_cast<unsigned>(1 + 400 / (j - i))));
    }
  return data;
}

// A 2,500-bead chain with every pair counted (3.1 million pairs, in full
// rows, its far pairs not through blocks): the counts (12 bytes a pair), the
// cost's rows (8 bytes a term, two a pair) and each model's kept sums and
// columns (32 bytes a bead) fit in the 100 MB that the dense fit of 2,500
// beads may take, above the process's own address space. Rows listing every
// term (28 bytes) would take 175 MB.
TEST(CountCost, ADenseFitOfTwoThousandFiveHundredBeadsFitsInOneHundredMegabytes) {
#ifdef CHROMANNEAL_SANITIZER_RESERVES
  GTEST_SKIP() << "the sanitizer reserves more address space than the limit";
#endif
  constexpr int kBeads = 2500;
  auto make = [](std::mt19937_64& rng) { return every_pair_counted(kBeads, rng); };
  auto full_rows = [](const CountCost& cost) { return !cost.sparse() && cost.full_row_count() == kBeads; };
  CountCostSettings settings;
  settings.least_block_beads = kBeads + 1;
  EXPECT_EQ(fit_under_limit(100LL << 20, true, 43, make, full_rows, settings), 0);
}

// A 5,000-bead chain with every pair counted (12.5 million pairs, 150 MB of
// counts): its far pairs through blocks (near rows of 159 terms, 157 x 157
// block pairs) fit in 200 MB above the process's own address space, where
// full rows (200 MB) would not.
TEST(CountCost, ADenseFitOfFiveThousandBeadsThroughBlocksFitsInTwoHundredMegabytes) {
#ifdef CHROMANNEAL_SANITIZER_RESERVES
  GTEST_SKIP() << "the sanitizer reserves more address space than the limit";
#endif
  constexpr int kBeads = 5000;
  auto make = [](std::mt19937_64& rng) { return every_pair_counted(kBeads, rng); };
  auto blocks = [](const CountCost& cost) { return !cost.sparse() && cost.far_in_blocks() && cost.full_row_count() == 0; };
  EXPECT_EQ(fit_under_limit(200LL << 20, true, 47, make, blocks), 0);
}

}  // namespace
