// Tests of the count cost over a genome of several chains: its total against
// a brute-force sum over every pair of beads that knows only which chain
// each bead is in (counted pairs cis and trans, chain links within a chain
// only, observed zeros weighed by the share of counted pairs at their
// separation within chains or between chains, the confining sphere), and a
// move's change against two totals, at the chain ends too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "lattice/double_list.h"
#include "restraints/count_cost.h"

namespace {

struct Genome {
  std::vector<int> sizes;                    // beads of each chain
  std::vector<std::vector<double>> counts;   // n x n, symmetric, 0 where uncounted
};

ContactData contacts_of(const Genome& g) {
  ContactData data;
  const int n = static_cast<int>(g.counts.size());
  data.bead_count = n;
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j)
      if (g.counts[i][j] > 0) {
        data.pairs.emplace_back(i, j);
        data.counts.push_back(static_cast<std::uint32_t>(g.counts[i][j]));
      }
  data.any_pair = true;
  int start = 0;
  for (std::size_t c = 0; c < g.sizes.size(); ++c) {
    data.chains.starts.push_back(start);
    data.chains.names.push_back("chr" + std::to_string(c + 1));
    data.chains.sizes.push_back(g.sizes[c]);
    start += g.sizes[c];
  }
  return data;
}

// The cost by its definition, pair by pair, from each bead's chain alone.
double brute_force(const Genome& g, const Double_list& chain, double alpha, double w0, double link) {
  const int n = static_cast<int>(g.counts.size());
  std::vector<int> of;
  for (std::size_t c = 0; c < g.sizes.size(); ++c) of.insert(of.end(), static_cast<std::size_t>(g.sizes[c]), static_cast<int>(c));
  std::vector<double> adjacent;
  double smallest = 1e300, trans_counted = 0, trans_pairs = 0;
  std::vector<double> counted_at(n, 0), pairs_at(n, 0);
  std::vector<bool> counted_bead(n, false);
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j) {
      const double c = g.counts[i][j];
      const bool cis = of[i] == of[j];
      if (cis) pairs_at[j - i] += 1;
      else trans_pairs += 1;
      if (c <= 0) continue;
      counted_bead[i] = counted_bead[j] = true;
      smallest = std::min(smallest, c);
      if (cis) counted_at[j - i] += 1;
      else trans_counted += 1;
      if (cis && j == i + 1) adjacent.push_back(std::pow(c, -alpha));
    }
  std::sort(adjacent.begin(), adjacent.end());
  const std::size_t m = adjacent.size();
  const double median = m % 2 ? adjacent[m / 2] : (adjacent[m / 2 - 1] + adjacent[m / 2]) / 2;
  const double s = link / median, t0 = s * std::pow(smallest / 2, -alpha);
  double sum = 0;
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j) {
      const node& a = chain.at(i);
      const node& b = chain.at(j);
      const double d = std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
      const double c = g.counts[i][j];
      const bool cis = of[i] == of[j];
      if (c > 0) {
        sum += (d - s * std::pow(c, -alpha)) * (d - s * std::pow(c, -alpha));
      } else if (cis && j == i + 1) {
        sum += (d - link) * (d - link);
      } else if (counted_bead[i] && counted_bead[j]) {
        const double share = cis ? counted_at[j - i] / pairs_at[j - i] : trans_counted / trans_pairs;
        sum += w0 * share * std::pow(std::min(d - t0, 0.0), 2);
      }
    }
  const double centre = (5 * n) / 2, radius = link * std::cbrt(3.0 * n / (4 * std::numbers::pi));
  for (int i = 0; i < n; ++i) {
    const node& a = chain.at(i);
    const double r = std::sqrt((a.x - centre) * (a.x - centre) + (a.y - centre) * (a.y - centre) + (a.z - centre) * (a.z - centre));
    if (r > radius) sum += (r - radius) * (r - radius);
  }
  return sum;
}

// Three chains; counts fall with separation within a chain, trans pairs are
// counted now and then, and some pairs (links at the chain ends among them)
// are not counted.
Genome three_chains() {
  Genome g{{5, 4, 3}, {}};
  const int n = 12;
  g.counts.assign(n, std::vector<double>(n, 0));
  std::vector<int> of = {0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2};
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j) {
      double c = 0;
      if (of[i] == of[j]) c = (i * 7 + j) % 5 == 0 ? 0 : 40.0 / ((j - i) * (j - i)) + 1;
      else if ((i + 2 * j) % 3 != 0) c = 1 + (i + j) % 3;
      g.counts[i][j] = g.counts[j][i] = std::floor(c);
    }
  return g;
}

void random_chain(Double_list& chain, int n, std::mt19937& rng) {
  chain.clear();
  std::uniform_int_distribution<int> step(-3, 3), place(2 * n, 3 * n);
  double x = place(rng), y = place(rng), z = place(rng);
  for (int i = 0; i < n; ++i) {
    chain.append_node(x, y, z);
    x += step(rng), y += step(rng), z += step(rng);
    if (i % 4 == 3) x += 40;  // some beads far outside the sphere
  }
}

TEST(GenomeCost, TotalAndChangeAreTheBruteForceSumOverChains) {
  const Genome g = three_chains();
  const ContactData contacts = contacts_of(g);
  struct Case {
    const char* name;
    double alpha, w0;
  } cases[] = {{"default", 1.0 / 3.0, 0.1}, {"heavy zeros", 0.5, 2.0}};
  std::mt19937 rng(11);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CountCostSettings settings;
    settings.alpha = c.alpha;
    settings.w0 = c.w0;
    const CountCost cost(contacts, settings);
    ASSERT_FALSE(cost.confinement().empty());
    Double_list chain;
    for (int trial = 0; trial < 5; ++trial) {
      random_chain(chain, 12, rng);
      const double expected = brute_force(g, chain, c.alpha, c.w0, settings.link);
      EXPECT_NEAR(cost.total(chain, 12), expected, 1e-9 * std::max(1.0, expected));
      // Every bead moves, the chain ends (0, 4, 5, 8, 9, 11) among them.
      for (int bead = 0; bead < 12; ++bead) {
        const node own = chain.at(bead);
        const double to[3] = {own.x + 1, own.y - 2, own.z + 3};
        const double change = cost.change(chain, 12, bead, to[0], to[1], to[2]);
        chain.move_bead(bead, to[0], to[1], to[2]);
        const double after = brute_force(g, chain, c.alpha, c.w0, settings.link);
        chain.move_bead(bead, own.x, own.y, own.z);
        EXPECT_NEAR(change, after - expected, 1e-9 * std::max(1.0, expected)) << "bead " << bead;
      }
    }
  }
}

TEST(GenomeCost, TheSphereIsTheNucleusWhenGivenAndNoneForOneChain) {
  Genome g = three_chains();
  ContactData contacts = contacts_of(g);
  CountCostSettings settings;
  settings.nucleus = 3.5;
  EXPECT_DOUBLE_EQ(CountCost(contacts, settings).confinement().radius(), 3.5);
  // A compact chain of 12 beads 8 apart: 8 (36 / 4 pi)^(1/3) = 8 x 1.42025 = 11.362
  settings.nucleus = 0;
  EXPECT_NEAR(CountCost(contacts, settings).confinement().radius(), 11.362, 1e-3);
  contacts.chains = GenomeChains{};
  EXPECT_TRUE(CountCost(contacts, settings).confinement().empty());
}

}  // namespace
