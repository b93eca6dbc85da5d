// Tests of the rows of the expansion's candidate box: each row's run from
// the integer square root, the candidates before each row and the search
// for the row of a candidate, in the vector and the portable forms, against
// brute force on random whole-number boxes (targets inside and outside the
// box, rows with no candidate, boxes of one to ten rows).
#include <gtest/gtest.h>

#include <array>
#include <random>

#include "base/kernels/kernel_table.h"

namespace {

TEST(CandidateRows, RunsOfWholeNumberBoxesMatchBruteForce) {
  std::mt19937_64 rng(2024);
  std::uniform_int_distribution<long> coord(-30, 30), span(0, 9), reach(0, 400);
  for (int trial = 0; trial < 4000; ++trial) {
    const long y0 = coord(rng), z_low = coord(rng);
    const int rows = static_cast<int>(span(rng)) + 1;
    const long z_high = z_low + span(rng);
    const double yc = static_cast<double>(coord(rng)), zc = static_cast<double>(coord(rng));
    const double rest = static_cast<double>(reach(rng) - 40);  // some slices reach no row
    std::array<std::int32_t, kRowRoom> first{}, count{}, first_p{}, count_p{};
    kernels().grid_slices(rest, 0, 1, 0.0, y0, rows, yc, z_low, z_high, zc, first.data(), count.data());  // one slice at xc
    grid_rows_portable(rest, y0, rows, yc, z_low, z_high, zc, first_p.data(), count_p.data());
    for (int j = 0; j < rows; ++j) {
      long lo = 0, n = 0;
      for (long z = z_low; z <= z_high; ++z) {
        const double dy = static_cast<double>(y0 + j) - yc, dz = static_cast<double>(z) - zc;
        if (dy * dy + dz * dz <= rest) {
          if (n == 0) lo = z;
          ++n;
        }
      }
      ASSERT_EQ(count[static_cast<std::size_t>(j)], n) << "trial " << trial << " row " << j;
      ASSERT_EQ(count_p[static_cast<std::size_t>(j)], n) << "trial " << trial << " row " << j;
      if (n > 0) {
        ASSERT_EQ(first[static_cast<std::size_t>(j)], lo);
        ASSERT_EQ(first_p[static_cast<std::size_t>(j)], lo);
      }
    }
  }
}

// All the slices of a box at once give each slice's rows as one call of
// grid_rows with that slice's rest.
TEST(CandidateRows, SlicesAtOnceMatchSliceBySlice) {
  std::mt19937_64 rng(31);
  std::uniform_int_distribution<long> coord(-30, 30), span(0, 9), reach(0, 600);
  for (int trial = 0; trial < 1000; ++trial) {
    const long x0 = coord(rng), y0 = coord(rng), z_low = coord(rng);
    const int slices = static_cast<int>(span(rng)) + 1, rows = static_cast<int>(span(rng)) + 1;
    const long z_high = z_low + span(rng);
    const double xc = static_cast<double>(coord(rng)), yc = static_cast<double>(coord(rng)),
                 zc = static_cast<double>(coord(rng));
    const double limit = static_cast<double>(reach(rng) - 40);
    std::array<std::array<std::int32_t, kRowRoom>, 10> first{}, count{};
    kernels().grid_slices(limit, x0, slices, xc, y0, rows, yc, z_low, z_high, zc, first[0].data(), count[0].data());
    for (int i = 0; i < slices; ++i) {
      const double d = static_cast<double>(x0 + i) - xc;
      std::array<std::int32_t, kRowRoom> f{}, c{};
      grid_rows_portable(limit - d * d, y0, rows, yc, z_low, z_high, zc, f.data(), c.data());
      for (int j = 0; j < rows; ++j) {
        const auto jj = static_cast<std::size_t>(j), ii = static_cast<std::size_t>(i);
        ASSERT_EQ(count[ii][jj], c[jj]) << "trial " << trial << " slice " << i << " row " << j;
        if (c[jj] > 0) {
          ASSERT_EQ(first[ii][jj], f[jj]) << "trial " << trial << " slice " << i << " row " << j;
        }
      }
    }
  }
}

TEST(CandidateRows, CountsBeforeAndTheRowOfACandidateMatchBruteForce) {
  std::mt19937_64 rng(7);
  std::uniform_int_distribution<int> rows_of(1, 10), count_of(0, 12);
  for (int trial = 0; trial < 2000; ++trial) {
    const int rows = rows_of(rng);
    std::array<std::int32_t, kRowRoom> counts{};
    for (auto& c : counts) c = count_of(rng) < 4 ? 0 : count_of(rng);  // many empty rows; junk past `rows`
    const std::int32_t before = trial % 3 == 0 ? 0 : count_of(rng) * 7;
    std::array<std::int32_t, kRowRoom> got{}, got_p{};
    const std::int32_t total = count_before(counts.data(), rows, before, got.data());
    const std::int32_t total_p = count_before_portable(counts.data(), rows, before, got_p.data());
    std::int32_t sum = before;
    for (int j = 0; j < kRowRoom; ++j) {
      const std::int32_t want = j < rows ? sum : kNeverBefore;
      ASSERT_EQ(got[static_cast<std::size_t>(j)], want) << "trial " << trial << " row " << j;
      ASSERT_EQ(got_p[static_cast<std::size_t>(j)], want);
      if (j < rows) sum += counts[static_cast<std::size_t>(j)];
    }
    ASSERT_EQ(total, sum);
    ASSERT_EQ(total_p, sum);
    // Every candidate lies in the last row that starts at or before it: the
    // row whose run holds it.
    for (std::int32_t k = before; k < sum; ++k) {
      const std::size_t row = last_at_most(got.data(), k);
      ASSERT_EQ(row, last_at_most_portable(got.data(), k));
      ASSERT_LT(row, static_cast<std::size_t>(rows));
      ASSERT_LE(got[row], k);
      ASSERT_LT(k, got[row] + counts[row]) << "trial " << trial << " candidate " << k;
    }
  }
}

}  // namespace
