// Tests of the exact pair terms' kernels: every form against the potential
// by its definition (a power of the distance; the table's value at whole
// squared distances, 0 past the cut-off), for whole and other squared
// distances, the boundaries of the cut-off and lengths that leave a
// remainder past whole groups of four, and every form giving the plain
// form's bits.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "base/kernels/kernel_table.h"

namespace {

constexpr double kDelta0 = 1.5;

double by_definition(double d2) {
  const double d = std::sqrt(d2);
  if (d > 16.0) return 0.0;
  const double s6 = std::pow(8.976 / d, 6.0);
  return (s6 * s6 - 2 * s6) * (kDelta0 * kDelta0 * 10.0);
}

TEST(PairTermKernels, EveryFormGivesThePotentialWithThePlainFormsBits) {
  std::vector<double> table(258, 0.0);
  for (int d2 = 1; d2 <= 256; ++d2) table[static_cast<std::size_t>(d2)] = by_definition(d2);
  const double depth = kDelta0 * kDelta0 * 10.0;
  std::vector<double> d2 = {1.0, 2.0, 64.0, 80.5, 255.0, 256.0, 256.25, 256.5, 256.75, 257.0, 300.0, 1e300};
  std::mt19937_64 rng(9);
  std::uniform_real_distribution<double> any(0.5, 300.0);
  for (int k = 0; k < 41; ++k) d2.push_back(any(rng));
  for (int k = 0; k < 20; ++k) d2.push_back(static_cast<double>(rng() % 300 + 1));
  std::vector<const KernelTable*> forms{&plain_kernels()};
  if (kernels_256() != nullptr) forms.push_back(kernels_256());
  for (const KernelTable* form : forms) {
    std::vector<double> terms(d2.size(), -1.0), plain(d2.size(), -1.0);
    form->pair_terms(table.data(), depth, d2.data(), static_cast<int>(d2.size()), terms.data());
    plain_kernels().pair_terms(table.data(), depth, d2.data(), static_cast<int>(d2.size()), plain.data());
    for (std::size_t k = 0; k < d2.size(); ++k) {
      SCOPED_TRACE(testing::Message() << "d2 " << d2[k]);
      const double want = d2[k] > 256.5 ? 0.0 : by_definition(d2[k]);
      EXPECT_NEAR(terms[k], want, 1e-12 * (1.0 + std::abs(want)));
      if (d2[k] <= 256.5 && d2[k] == std::floor(d2[k])) {
        EXPECT_EQ(terms[k], table[static_cast<std::size_t>(d2[k])]);
      }
      EXPECT_EQ(std::bit_cast<std::uint64_t>(terms[k]), std::bit_cast<std::uint64_t>(plain[k]));
    }
  }
}

}  // namespace
