// Tests of the pair weights of the pair potential on the fine chain: the
// sparse weights built from the contacts alone match the class tests on the
// dense contact and delta matrices, and the first cost of a fine bead
// (calculate_cost1, chain selector 2) matches a brute-force sum of the three
// class sums over dense matrices.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "restraints/delta_matrix.h"
#include "restraints/pair_weights.h"
#include "refinement/simulation.h"
#include "support/reference_delta.h"

namespace {

// A named contact set of an n-bin chain.
struct ContactSet {
  std::string name;
  ContactData data;
};

// Pairs are zero-based bin numbers. Each is written on both sides of the diagonal, so the class
// tests can read (i, j) and (j, i) alike. The entries are exactly 0.0 or 1.0, which the equality
// tests in the class functions depend on.
Matrix dense_contacts(const ContactData& data) {
  const auto n = static_cast<std::size_t>(data.bead_count);
  Matrix c(n, std::vector<double>(n, 0.0));
  for (auto [a, b] : data.pairs) {
    c[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)] = 1.0;
    c[static_cast<std::size_t>(b)][static_cast<std::size_t>(a)] = 1.0;
  }
  return c;
}


// The three classes may overlap. A contact falls in this class alone, but a non-contact with a
// delta of exactly 1 is here too, and also in the far class once theta1 reaches 1. The near class
// stops short of 1, so it is empty for a theta1 of 1 or more.
bool contact_class(double c, double t) { return c == 1.0 || t == 1.0; }
bool near_class(double c, double t, double theta1) { return c == 0.0 && t > theta1 && t < 1.0; }
bool far_class(double c, double t, double theta1) { return c == 0.0 && t <= theta1; }

// The weight is the number of classes a pair falls in. With c 0, t 1 and theta1 1.5 it is 1 + 0 +
// 1 = 2; with theta1 0.7 it is 1. A NaN theta1 fails both comparisons with t, so a non-contact
// below the cap weighs 0.
int naive_weight(double c, double t, double theta1) {
  return int{contact_class(c, t)} + int{near_class(c, t, theta1)} + int{far_class(c, t, theta1)};
}

// The set hands its pairs over sorted and without duplicates. The any_pair field is left at its
// default here.
ContactData from_set(int n, const std::set<std::pair<int, int>>& pairs) {
  ContactData d;
  d.bead_count = n;
  d.pairs.assign(pairs.begin(), pairs.end());
  return d;
}

// Contact sets: none, a checkerboard band (every pair between two contacts
// is capped at 1 for both widths) and random ones mixing near-diagonal and
// far contacts.
std::vector<ContactSet> contact_sets() {
  std::vector<ContactSet> sets;
  sets.push_back({"no contact, 30 bins", from_set(30, {})});
  std::set<std::pair<int, int>> band;
  // Only odd offsets 1, 3 and 5 become contacts. Pair (0, 2) is therefore no contact, while its
  // neighbours (0, 1), (0, 3) and (1, 2) are.
  for (int a = 0; a < 30; ++a)
    for (int b = a + 1; b < 30 && b <= a + 6; ++b)
      if ((a + b) % 2 == 1) band.insert({a, b});
  sets.push_back({"checkerboard band, 30 bins", from_set(30, band)});
  // One fixed-seed generator runs through all three sizes, so adding or reordering sizes changes
  // the sets that come after.
  std::mt19937 gen(2024);
  for (int n : {30, 55, 80}) {
    std::set<std::pair<int, int>> pairs;
    std::uniform_int_distribution<int> bin(0, n - 1), offset(1, 4);
    while (static_cast<int>(pairs.size()) < n) {
      int a = bin(gen);
      // An even count draws a partner 1 to 4 bins up, an odd count one from anywhere. The count
      // moves only when a new pair goes in, so a rejected or repeated draw is tried again with the
      // same kind.
      int b = pairs.size() % 2 == 0 ? a + offset(gen) : bin(gen);
      if (b >= n || a == b) continue;
      // Smaller bin first, so that (5, 3) and (3, 5) are one entry and the loop counts distinct
      // pairs.
      pairs.insert({std::min(a, b), std::max(a, b)});
    }
    sets.push_back({"random, " + std::to_string(n) + " bins", from_set(n, pairs)});
  }
  return sets;
}

// Capped non-contacts weigh 1 for 0.7 and 2 for 1.0 and 1.5. NaN is the case where uncapped
// non-contacts weigh 0.
const double kThetas[] = {0.7, 1.0, 1.5, std::numeric_limits<double>::quiet_NaN()};
const double kWidths[] = {2.0, 7.0};

TEST(FinePairWeights, SparseWeightsMatchTheClassTestsOnDenseMatrices) {
  for (const ContactSet& set : contact_sets()) {
    const Matrix c = dense_contacts(set.data);
    for (double w : kWidths) {
      const Matrix t = reference_delta(c, w);
      // The dense weights get the delta from calculate_t1, while the expected weights come from
      // reference_delta, so a disagreement between the two that changes a class shows up as a
      // mismatch.
      const Matrix dense_delta = calculate_t1(static_cast<double>(set.data.bead_count), c, w);
      // Counts non-contacts with a delta of 1. Without them no pair could weigh 2, and the sparse
      // and dense weights would agree without that case being tried.
      int capped = 0;
      for (std::size_t i = 0; i < c.size(); ++i)
        for (std::size_t j = i + 1; j < c.size(); ++j) capped += c[i][j] == 0.0 && t[i][j] == 1.0;
      if (!set.data.pairs.empty()) {
        EXPECT_GT(capped, 0) << set.name << ": the set should cap some pairs";
      }
      for (double theta1 : kThetas) {
        SCOPED_TRACE(set.name + ", width " + std::to_string(w) + ", theta1 " + std::to_string(theta1));
        const PairWeights sparse = PairWeights::from_contacts(set.data, w, theta1);
        const PairWeights dense = PairWeights::from_matrices(c, dense_delta, theta1);
        int mismatches = 0;
        for (int i = 0; i < set.data.bead_count; ++i)
          for (int j = 0; j < set.data.bead_count; ++j) {
            if (i == j) continue;
            const int expected = naive_weight(c[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)],
                                              t[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)], theta1);
            if (sparse.weight(i, j) != expected || dense.weight(i, j) != expected) {
              // Only the first five bad pairs are printed; the full number is reported by the
              // check after the loops.
              if (++mismatches <= 5) {
                ADD_FAILURE() << "pair (" << i << ", " << j << "): expected " << expected << ", sparse "
                              << sparse.weight(i, j) << ", dense " << dense.weight(i, j);
              }
            }
          }
        EXPECT_EQ(mismatches, 0);
      }
    }
  }
}

// Where needs_pairs says the pairs cannot matter, the weights built from the
// contacts equal those built from knowing only that some pair exists; it
// must say so for the default theta1 and width.
TEST(FinePairWeights, PairsAreNeededOnlyWhereTheyChangeAWeight) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  const double thetas[] = {0.7, 0.0, 0.999, 1.0, 1.5, -0.5, nan, inf, -inf};
  const double widths[] = {2.0, 7.0, 0.0, -0.0, -1.0, 1e6, inf, nan};
  // With theta1 0.7 every delta from 0 to 1 lands in exactly one class, so each weight is 1
  // wherever the contacts are. With 1.2 the capped pairs weigh 2, and their places matter.
  EXPECT_FALSE(PairWeights::needs_pairs(2.0, 0.7));
  EXPECT_TRUE(PairWeights::needs_pairs(2.0, 1.2));
  EXPECT_TRUE(PairWeights::needs_pairs(nan, 0.7));
  for (const ContactSet& set : contact_sets()) {
    if (set.data.pairs.empty()) continue;
    ContactData without = set.data;
    without.pairs.clear();
    without.any_pair = true;
    for (double theta1 : thetas)
      for (double w : widths) {
        // Combinations that do need the pairs are passed over, so the test bounds only the answer
        // "not needed".
        if (PairWeights::needs_pairs(w, theta1)) continue;
        SCOPED_TRACE(set.name + ", width " + std::to_string(w) + ", theta1 " + std::to_string(theta1));
        const PairWeights full = PairWeights::from_contacts(set.data, w, theta1);
        const PairWeights known = PairWeights::from_contacts(without, w, theta1);
        // Single pairs are not compared: both results must be uniform, and then one default weight
        // stands for them all.
        EXPECT_TRUE(full.uniform());
        EXPECT_TRUE(known.uniform());
        EXPECT_EQ(full.default_weight(), known.default_weight());
      }
  }
}

// The well is deepest at d = 8.976, where s6 is 1 and the value is -10 delta0^2, or -640 for a
// delta0 of 8. A distance of exactly 16 still counts. At d = 0 the result is infinity minus
// infinity, a NaN, so callers must keep beads apart.
double naive_potential(double d, double delta0) {
  if (d > 16.0) return 0.0;
  double s6 = std::pow(8.976 / d, 6.0);
  return (s6 * s6 - 2 * s6) * (delta0 * delta0 * 10.0);
}

double distance(const node& a, const node& b) {
  double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return std::sqrt((dx * dx + dy * dy) + dz * dz);
}

// Places n beads in a 24-unit box at least 2 apart; every other bead on
// whole coordinates, the rest off the lattice.
std::vector<node> scattered_beads(int n, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> coordinate(0.0, 24.0);
  std::vector<node> beads;
  // Candidates are drawn until n fit, so the loop ends only if the box has room for n beads.
  // Parity follows the accepted beads, and a rejected candidate is replaced by one of the same
  // kind.
  while (static_cast<int>(beads.size()) < n) {
    node p{coordinate(gen), coordinate(gen), coordinate(gen)};
    if (beads.size() % 2 == 0) p = node{std::floor(p.x), std::floor(p.y), std::floor(p.z)};
    bool clear = true;
    for (const node& b : beads) clear = clear && distance(p, b) >= 2.0;
    if (clear) beads.push_back(p);
  }
  return beads;
}

TEST(FinePairPotential, CostOfAFineBeadMatchesTheThreeClassSums) {
  const double delta0 = 8.0;
  std::vector<ContactSet> sets = contact_sets();
  for (std::size_t which : {std::size_t{1}, std::size_t{3}}) {  // checkerboard band, random 55 bins
    const ContactSet& set = sets[which];
    const int n = set.data.bead_count;
    const Matrix c = dense_contacts(set.data);
    const std::vector<node> beads = scattered_beads(n, 7);
    for (double w : kWidths) {
      const Matrix t = reference_delta(c, w);
      for (double theta1 : {0.7, 1.5}) {
        SCOPED_TRACE(set.name + ", width " + std::to_string(w) + ", theta1 " + std::to_string(theta1));
        Matrix one(1, std::vector<double>(1, 0.0));
        CostSettings cost;
        cost.theta1 = theta1;
        cost.delta0 = delta0;
        ModelSettings model_settings;
        model_settings.lattice_size = 5;
        Simulation model(make_restraints(1, one, one, n, set.data, w, cost), model_settings, 1);
        model.state.chain.append_node(0, 0, 0);
        for (const node& b : beads) model.state.fine_chain.append_node(b.x, b.y, b.z);
        bool classes_matter = false;
        for (int bead = 1; bead <= n; ++bead) {
          const auto row = static_cast<std::size_t>(bead - 1);
          double contact_sum = 0.0, near_sum = 0.0, far_sum = 0.0, scale = 0.0, plain = 0.0;
          for (int k = 1; k <= n; ++k) {
            if (k == bead) continue;
            const auto col = static_cast<std::size_t>(k - 1);
            const double term = naive_potential(distance(beads[row], beads[col]), delta0);
            const double ck = c[row][col], tk = t[row][col];
            if (contact_class(ck, tk)) contact_sum += term;
            if (near_class(ck, tk, theta1)) near_sum += term;
            if (far_class(ck, tk, theta1)) far_sum += term;
            scale += naive_weight(ck, tk, theta1) * std::fabs(term);
            plain += term;
          }
          const double expected = (contact_sum + near_sum) + far_sum;
          if (std::fabs(expected - plain) > 1e-9 * scale) classes_matter = true;
          const double got = model.calculate_cost1(bead, 2, n);
          EXPECT_NEAR(got, expected, 1e-12 * std::max(1.0, scale)) << "bead " << bead;
        }
        // Above 1 the capped pairs count twice and the classes change the cost.
        EXPECT_EQ(classes_matter, theta1 > 1.0);
      }
    }
  }
}

}  // namespace
