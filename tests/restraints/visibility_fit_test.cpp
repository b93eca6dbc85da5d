// Tests of the visibility fit: on the expected counts of a known chain with
// known visibilities it finds them (where iterative correction reads the
// chain's shape as visibility), masks the bins seen hardly or not at all, and
// reads only the ratios of the counts.
#include "restraints/visibility_fit.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "restraints/balancing.h"

namespace {

constexpr int kBeads = 60;

// A walk of unit steps confined to a sphere of radius 3.5, beads
// 0..kBeads-1: its beads' surroundings differ, so their marginals do too.
std::vector<std::array<double, 3>> known_chain() {
  std::mt19937 draw(11);  // its sequence is fixed by the standard
  auto uniform = [&] { return (static_cast<double>(draw()) + 0.5) / 4294967296.0; };
  std::vector<std::array<double, 3>> x(kBeads, {0.0, 0.0, 0.0});
  for (std::size_t i = 1; i < x.size(); ++i)
    for (;;) {
      const double z = 2.0 * uniform() - 1.0, phi = 6.283185307179586 * uniform(), r = std::sqrt(1.0 - z * z);
      const std::array<double, 3> p = {x[i - 1][0] + r * std::cos(phi), x[i - 1][1] + r * std::sin(phi), x[i - 1][2] + z};
      if (p[0] * p[0] + p[1] * p[1] + p[2] * p[2] > 3.5 * 3.5) continue;
      x[i] = p;
      break;
    }
  return x;
}

// Visibilities spread about 1 (log sd about 0.4), bead 17 and 41 seen hardly
// at all, bead 30 not at all.
double visibility(int i) {
  if (i == 17 || i == 41) return 0.02;
  if (i == 30) return 0.0;
  return std::exp(0.55 * std::sin(1.7 * i + 0.3) * std::cos(0.37 * i));
}

// Counts rounded from scale b_i b_j max(d, 0.5)^-3, every pair i < j.
ContactData expected_counts(double scale) {
  const auto x = known_chain();
  ContactData data;
  data.bead_count = kBeads;
  for (int i = 0; i < kBeads; ++i)
    for (int j = i + 1; j < kBeads; ++j) {
      const auto& p = x[static_cast<std::size_t>(i)];
      const auto& q = x[static_cast<std::size_t>(j)];
      const double d2 = (p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) + (p[2] - q[2]) * (p[2] - q[2]);
      const double d = std::max(std::sqrt(d2), 0.5);
      const double c = std::round(scale * visibility(i) * visibility(j) / (d * d * d));
      if (c <= 0.0) continue;
      data.pairs.push_back({i, j});
      data.counts.push_back(static_cast<std::uint32_t>(c));
    }
  return data;
}

// The correlation of log(1 / weight) with the log visibility over the beads
// that are seen (visibility above 0.05) and weighted.
double log_correlation(const ContactData& data) {
  std::vector<double> a, b;
  for (int i = 0; i < kBeads; ++i) {
    const double w = data.weights[static_cast<std::size_t>(i)];
    if (visibility(i) < 0.05 || std::isnan(w)) continue;
    a.push_back(-std::log(w));
    b.push_back(std::log(visibility(i)));
  }
  const double n = static_cast<double>(a.size());
  double ma = 0.0, mb = 0.0;
  for (std::size_t k = 0; k < a.size(); ++k) ma += a[k] / n, mb += b[k] / n;
  double sab = 0.0, saa = 0.0, sbb = 0.0;
  for (std::size_t k = 0; k < a.size(); ++k) {
    sab += (a[k] - ma) * (b[k] - mb);
    saa += (a[k] - ma) * (a[k] - ma);
    sbb += (b[k] - mb) * (b[k] - mb);
  }
  return sab / std::sqrt(saa * sbb);
}

}  // namespace

TEST(VisibilityFit, FindsTheVisibilitiesOfAKnownChainWhereIterativeCorrectionDoesNot) {
  ContactData fitted = expected_counts(2000.0);
  ContactData corrected = fitted;
  const VisibilityFitOutcome outcome = fit_visibility(fitted);
  ice_balance(corrected);
  EXPECT_EQ(fitted.balance, "fit");
  ASSERT_EQ(fitted.weights.size(), static_cast<std::size_t>(kBeads));
  ASSERT_EQ(fitted.balanced.size(), fitted.pairs.size());
  // The two beads seen hardly at all and the one never seen are masked, no other.
  EXPECT_EQ(outcome.masked, 3);
  for (int i : {17, 30, 41}) EXPECT_TRUE(fitted.masked(i)) << i;
  const double fit = log_correlation(fitted), ice = log_correlation(corrected);
  EXPECT_GT(fit, 0.98) << outcome.iterations << " iterations, ice " << ice;
  EXPECT_LT(ice, fit - 0.1) << "iterative correction found the visibilities too: the fixture shows nothing";
  // A balanced count is c w_a w_b.
  for (std::size_t k = 0; k < fitted.pairs.size(); k += 97) {
    const auto [a, b] = fitted.pairs[k];
    const double w = fitted.weights[static_cast<std::size_t>(a)] * fitted.weights[static_cast<std::size_t>(b)];
    EXPECT_DOUBLE_EQ(fitted.balanced[k], std::isnan(w) ? 0.0 : fitted.counts[k] * w);
  }
}

TEST(VisibilityFit, ReadsOnlyTheRatiosOfTheCountsAndRepeats) {
  ContactData once = expected_counts(2000.0), again = expected_counts(2000.0), more = expected_counts(2000.0);
  for (std::uint32_t& c : more.counts) c *= 4;
  fit_visibility(once);
  fit_visibility(again);
  fit_visibility(more);
  for (int i = 0; i < kBeads; ++i) {
    const std::size_t k = static_cast<std::size_t>(i);
    EXPECT_EQ(std::isnan(once.weights[k]), std::isnan(more.weights[k])) << i;
    if (std::isnan(once.weights[k])) continue;
    EXPECT_EQ(once.weights[k], again.weights[k]) << i;
    EXPECT_NEAR(more.weights[k], once.weights[k], 2e-3 * once.weights[k]) << i;
  }
}
