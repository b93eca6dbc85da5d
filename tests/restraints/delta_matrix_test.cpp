// Tests of the delta matrix: calculate_t1 on the worked examples and, bit for
// bit, against the plain definition (every contact-list entry in list order);
// the contact list it is built from; the kernel's terms and reach; and
// capped_delta_pairs against the pairs whose dense delta is exactly 1.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "restraints/contact_list.h"
#include "restraints/delta_matrix.h"
#include "support/reference_delta.h"

namespace {


Matrix contacts_of(std::size_t n, const std::vector<std::pair<int, int>>& pairs) {
  Matrix c(n, std::vector<double>(n, 0.0));
  for (auto [a, b] : pairs) {
    c[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)] = 1.0;
    c[static_cast<std::size_t>(b)][static_cast<std::size_t>(a)] = 1.0;
  }
  return c;
}

// A random symmetric 0/1 matrix with zero diagonal; `band` > 0 keeps the
// contacts near the diagonal, as in Hi-C data.
Matrix random_contacts(std::mt19937& gen, std::size_t n, double density, std::size_t band) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  Matrix c(n, std::vector<double>(n, 0.0));
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = i + 1; j < n; ++j)
      if ((band == 0 || j - i <= band) && u(gen) < density) c[i][j] = c[j][i] = 1.0;
  return c;
}

// A width or density for a trace.
std::string num(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

// First entry where two matrices differ in their bits, or "" when identical.
std::string first_difference(const Matrix& got, const Matrix& want) {
  if (got.size() != want.size()) return "sizes " + std::to_string(got.size()) + " vs " + std::to_string(want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    if (got[i].size() != want[i].size()) return "row " + std::to_string(i) + " has another length";
    for (std::size_t j = 0; j < want.size(); ++j)
      if (std::bit_cast<std::uint64_t>(got[i][j]) != std::bit_cast<std::uint64_t>(want[i][j])) {
        char text[160];
        std::snprintf(text, sizeof text, "[%zu][%zu]: got %.17g, expected %.17g", i, j, got[i][j], want[i][j]);
        return text;
      }
  }
  return "";
}

TEST(DeltaMatrix, ThreeBinsOneContact) {
  const double v = std::exp(-0.5) + std::exp(-2.5);  // list entries (0,2) then (2,0)
  Matrix c = contacts_of(3, {{0, 2}});
  EXPECT_EQ(calculate_t1(3, c, 2.0), Matrix({{0.0, v, 0.0}, {v, 0.0, v}, {0.0, v, 0.0}}));
}

TEST(DeltaMatrix, FourBinsChainOfContacts) {
  Matrix c = contacts_of(4, {{0, 1}, {1, 2}, {2, 3}});
  // Pair (0, 3), list entries in order (0,1) (1,0) (1,2) (2,1) (2,3) (3,2):
  // squared distances 4, 10, 2, 8, 4, 10, each divided by w = 2.
  const double d03 = std::exp(-2.0) + std::exp(-5.0) + std::exp(-1.0) + std::exp(-4.0) + std::exp(-2.0) +
                     std::exp(-5.0);
  ASSERT_LT(d03, 1.0);
  // S(0, 2) = 2 exp(-0.5) + 3 exp(-2.5) + exp(-4.5) exceeds 1.
  ASSERT_GT(2 * std::exp(-0.5) + 3 * std::exp(-2.5) + std::exp(-4.5), 1.0);
  const Matrix expected = {
      {0.0, 0.0, 1.0, d03},
      {0.0, 0.0, 0.0, 1.0},
      {1.0, 0.0, 0.0, 0.0},
      {d03, 1.0, 0.0, 0.0},
  };
  EXPECT_EQ(calculate_t1(4, c, 2.0), expected);
}

TEST(DeltaMatrix, DegenerateMatrices) {
  EXPECT_EQ(calculate_t1(5, contacts_of(5, {}), 2.0), Matrix(5, std::vector<double>(5, 0.0)));
  Matrix all(5, std::vector<double>(5, 1.0));
  for (std::size_t i = 0; i < 5; ++i) all[i][i] = 0.0;
  EXPECT_EQ(calculate_t1(5, all, 2.0), Matrix(5, std::vector<double>(5, 0.0)));
  EXPECT_EQ(calculate_t1(1, Matrix({{0.0}}), 2.0), Matrix({{0.0}}));
  EXPECT_EQ(calculate_t1(0, Matrix(), 2.0), Matrix());
}

TEST(DeltaMatrix, BitIdenticalToTheDefinitionOnRandomMatrices) {
  const double inf = std::numeric_limits<double>::infinity();
  const double widths[] = {0.5, 2.0, 7.0, 30.0, 200.0, 0.0, -0.0, -1.0, inf};
  const double densities[] = {0.02, 0.08, 0.25, 0.5};
  std::mt19937 gen(7);
  int cases = 0;
  for (double w : widths) {
    for (int k = 0; k < 8; ++k) {
      const std::size_t n = 5 + gen() % 56;  // 5 to 60 bins
      const double density = densities[k % 4];
      const std::size_t band = k % 3 == 0 ? 1 + gen() % 6 : 0;
      Matrix c = random_contacts(gen, n, density, band);
      SCOPED_TRACE("w " + num(w) + ", n " + std::to_string(n) + ", density " + num(density) +
                   ", band " + std::to_string(band));
      EXPECT_EQ(first_difference(calculate_t1(static_cast<double>(n), c, w), reference_delta(c, w)), "");
      ++cases;
    }
  }
  EXPECT_EQ(cases, 72);
}

// Only entries of exactly 1.0 are contacts of the list, while every entry
// other than 0.0 holds a delta of 0.
TEST(DeltaMatrix, EntriesOtherThanZeroAndOne) {
  Matrix c = contacts_of(8, {{0, 3}, {2, 6}, {4, 5}});
  c[1][5] = c[5][1] = 0.5;
  c[3][7] = c[7][3] = 2.0;
  for (double w : {0.5, 2.0, 30.0}) {
    SCOPED_TRACE(w);
    Matrix d = calculate_t1(8, c, w);
    EXPECT_EQ(first_difference(d, reference_delta(c, w)), "");
    EXPECT_EQ(d[1][5], 0.0);
    EXPECT_EQ(d[3][7], 0.0);
  }
}

// A long sparse chain: most pairs lie far beyond the reach of every contact.
TEST(DeltaMatrix, BitIdenticalOnALongSparseChain) {
  std::mt19937 gen(11);
  const std::size_t n = 400;
  Matrix c = random_contacts(gen, n, 0.05, 4);
  c[0][n - 1] = c[n - 1][0] = 1.0;  // a far corner as well
  for (double w : {0.5, 2.0, 7.0}) {
    SCOPED_TRACE(w);
    EXPECT_EQ(first_difference(calculate_t1(static_cast<double>(n), c, w), reference_delta(c, w)), "");
  }
}

// A reach so wide that its terms by row and column distance are not laid
// out in advance (over 2^20 of them): the pairs are summed one at a time.
TEST(DeltaMatrix, BitIdenticalWithAReachTooWideToLayOut) {
  const std::size_t n = 600;
  const Matrix c = contacts_of(n, {{0, 5}, {100, 400}, {590, 599}});
  for (double w : {std::numeric_limits<double>::infinity(), 1e5}) {
    SCOPED_TRACE(w);
    EXPECT_EQ(first_difference(calculate_t1(static_cast<double>(n), c, w), reference_delta(c, w)), "");
  }
}

TEST(DeltaMatrix, ValuesStayBetweenZeroAndOne) {
  std::mt19937 gen(3);
  Matrix c = random_contacts(gen, 40, 0.3, 0);
  for (double w : {0.5, 2.0, 30.0, 1000.0}) {
    Matrix d = calculate_t1(40, c, w);
    for (std::size_t i = 0; i < 40; ++i)
      for (std::size_t j = 0; j < 40; ++j) {
        ASSERT_GE(d[i][j], 0.0);
        ASSERT_LE(d[i][j], 1.0);
        ASSERT_EQ(d[i][j], d[j][i]);
        if (i == j || c[i][j] != 0.0) {
          ASSERT_EQ(d[i][j], 0.0);
        }
      }
  }
}

// The contact list, both ways of building it, against the matrix scanned row
// by row.
TEST(ContactListTest, RowsColumnsAndMembership) {
  std::mt19937 gen(5);
  for (int k = 0; k < 10; ++k) {
    const std::size_t n = 1 + gen() % 40;
    Matrix c = random_contacts(gen, n, 0.1 + 0.05 * k, 0);
    std::vector<std::pair<int, int>> pairs;
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t j = i + 1; j < n; ++j)
        if (c[i][j] == 1.0) pairs.emplace_back(static_cast<int>(i), static_cast<int>(j));
    SCOPED_TRACE("n " + std::to_string(n));
    for (const ContactList& list :
         {ContactList::from_matrix(c), ContactList::from_pairs(static_cast<int>(n), pairs)}) {
      EXPECT_EQ(list.bead_count(), static_cast<int>(n));
      EXPECT_EQ(list.entry_count(), 2 * pairs.size());
      // Entries in list order equal the row-by-row scan of the matrix.
      std::vector<std::pair<int, int>> entries, expected;
      for (std::size_t r = 0; r < list.rows().size(); ++r)
        for (int q : list.columns_of(r)) entries.emplace_back(list.rows()[r], q);
      for (std::size_t p = 0; p < n; ++p)
        for (std::size_t q = 0; q < n; ++q)
          if (c[p][q] == 1.0) expected.emplace_back(static_cast<int>(p), static_cast<int>(q));
      EXPECT_EQ(entries, expected);
      for (int p = 0; p < static_cast<int>(n); ++p) {
        std::size_t first = list.first_row_at_or_after(p);
        ASSERT_LE(first, list.rows().size());
        if (first < list.rows().size()) {
          EXPECT_GE(list.rows()[first], p);
        }
        if (first > 0) {
          EXPECT_LT(list.rows()[first - 1], p);
        }
        for (int q = 0; q < static_cast<int>(n); ++q) {
          EXPECT_EQ(list.contains(p, q), c[static_cast<std::size_t>(p)][static_cast<std::size_t>(q)] == 1.0)
              << p << ", " << q;
        }
      }
    }
  }
}

TEST(DeltaKernelTest, TermsAndReach) {
  struct KernelCase {
    double width;
    long long largest;
  };
  const KernelCase cases[] = {{0.5, 20000}, {2.0, 20000}, {7.0, 100000}, {30.0, 10000}, {5000.0, 10000000}};
  for (const KernelCase& c : cases) {
    SCOPED_TRACE("w " + std::to_string(c.width));
    DeltaKernel kernel(c.width, c.largest);
    auto naive = [&](long long d2) { return std::exp(-(static_cast<double>(d2) / c.width)); };
    ASSERT_LE(kernel.reach2(), c.largest);
    // Within reach the terms are positive, beyond it exactly 0.
    EXPECT_GT(naive(kernel.reach2()), 0.0);
    if (kernel.reach2() < c.largest) {
      EXPECT_EQ(naive(kernel.reach2() + 1), 0.0);
    }
    const long long step = std::max(1LL, c.largest / 50000);
    for (long long d2 = 0; d2 <= c.largest; d2 += step) {
      if (std::bit_cast<std::uint64_t>(kernel.term(d2)) != std::bit_cast<std::uint64_t>(naive(d2))) {
        ADD_FAILURE() << "d2 " << d2 << ": " << kernel.term(d2) << " vs " << naive(d2);
        break;
      }
      if (d2 > kernel.reach2() && naive(d2) != 0.0) {
        ADD_FAILURE() << "d2 " << d2 << " lies beyond the reach " << kernel.reach2() << " yet adds " << naive(d2);
        break;
      }
    }
  }
}

// The capped pairs found without a dense matrix equal those of the dense one.
TEST(CappedDeltaPairs, EqualTheDenseMatrixOnes) {
  std::mt19937 gen(19);
  const double densities[] = {0.05, 0.15, 0.4};
  for (double w : {0.5, 2.0, 7.0}) {
    for (int k = 0; k < 9; ++k) {
      const std::size_t n = 5 + gen() % 56;
      const std::size_t band = k % 3 == 0 ? 0 : 2 + gen() % 8;
      Matrix c = random_contacts(gen, n, densities[k % 3], band);
      SCOPED_TRACE("w " + num(w) + ", n " + std::to_string(n) + ", band " + std::to_string(band));
      Matrix d = reference_delta(c, w);
      std::vector<std::pair<int, int>> expected;
      for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 1; j < n; ++j)
          if (d[i][j] == 1.0 && c[i][j] == 0.0) expected.emplace_back(static_cast<int>(i), static_cast<int>(j));
      EXPECT_EQ(capped_delta_pairs(ContactList::from_matrix(c), w), expected);
    }
  }
  // A dense block with a round hole: pairs deep inside the hole reach 1 from
  // the contacts around it while no contact lies next to them.
  const std::pair<double, double> holes[] = {{2.0, 2.0}, {7.0, 16.0}};  // width, squared radius
  for (auto [w, radius2] : holes) {
    SCOPED_TRACE("hole, w " + num(w));
    const std::size_t n = 40;
    Matrix c(n, std::vector<double>(n, 0.0));
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t j = 0; j < n; ++j) {
        double di = static_cast<double>(i) - 10.0, dj = static_cast<double>(j) - 30.0;
        double mi = static_cast<double>(j) - 10.0, mj = static_cast<double>(i) - 30.0;
        bool in_hole = di * di + dj * dj <= radius2 || mi * mi + mj * mj <= radius2;
        if (i != j && !in_hole) c[i][j] = 1.0;
      }
    Matrix d = reference_delta(c, w);
    std::vector<std::pair<int, int>> expected;
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t j = i + 1; j < n; ++j)
        if (d[i][j] == 1.0 && c[i][j] == 0.0) expected.emplace_back(static_cast<int>(i), static_cast<int>(j));
    ASSERT_NE(std::find(expected.begin(), expected.end(), std::make_pair(10, 30)), expected.end());
    EXPECT_EQ(capped_delta_pairs(ContactList::from_matrix(c), w), expected);
  }
  // Without contacts, or with one bead, nothing is capped.
  EXPECT_TRUE(capped_delta_pairs(ContactList::from_matrix(contacts_of(6, {})), 2.0).empty());
  EXPECT_TRUE(capped_delta_pairs(ContactList::from_matrix(Matrix({{0.0}})), 2.0).empty());
  // The four-bin chain: (0, 2) and (1, 3) are capped.
  std::vector<std::pair<int, int>> chain = {{0, 2}, {1, 3}};
  EXPECT_EQ(capped_delta_pairs(ContactList::from_matrix(contacts_of(4, {{0, 1}, {1, 2}, {2, 3}})), 2.0), chain);
}

// Spreads so wide that every term is 1: every pair that is not a contact is
// capped, however large the (finite) width. The four-bin chain of contacts
// (0,1) (1,2) (2,3) leaves (0,2), (0,3) and (1,3), each with S = 6.
TEST(CappedDeltaPairs, VeryWideSpreadCapsEveryNonContact) {
  const Matrix c = contacts_of(4, {{0, 1}, {1, 2}, {2, 3}});
  const std::vector<std::pair<int, int>> every_other = {{0, 2}, {0, 3}, {1, 3}};
  for (double w : {1e6, 1e17, 1e19, 1e300}) {
    SCOPED_TRACE("w " + num(w));
    ASSERT_EQ(reference_delta(c, w)[0][3], 1.0);
    EXPECT_EQ(capped_delta_pairs(ContactList::from_matrix(c), w), every_other);
  }
}

}  // namespace
