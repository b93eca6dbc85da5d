// Tests of the acceptance of a rise: for a table of rises, temperatures and
// draws, from thresholds near exp(-1) to exponents where the exponential is
// subnormal or 0, against the plain rule exp(-change / T) > u, with u the
// draw's remainder by a million over a million in 32-bit reals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "lattice/acceptance.h"

namespace {

bool plain_rule(double change, double temperature, std::uint64_t draw) {
  const float u = static_cast<float>(draw % 1000000) / 1000000.0f;
  return std::exp(-change / temperature) > static_cast<double>(u);
}

TEST(Acceptance, EqualsThePlainRule) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double change, temperature;
    std::uint64_t draw;
  };
  const Case cases[] = {
      {1.0, 1.0, 367879},              // u just under exp(-1)
      {1.0, 1.0, 367880},              // just over
      {1.0, 1.0, 1000000 + 367879},    // only the remainder counts
      {0.5, 2.0, 999999},              // u near 1
      {6.0, 1.0, 0},                   // u = 0: any positive exponential passes
      {700.0, 1.0, 0},
      {744.0, 1.0, 0},                 // subnormal exponential, still above 0
      {745.0, 1.0, 0},
      {746.0, 1.0, 0},                 // rounds to 0
      {749.0, 1.0, 0},
      {751.0, 1.0, 0},
      {1e6, 1.0, 0},
      {3.0, 1e-300, 0},                // exponent -inf after overflow
      {kInf, 1.0, 0},
      {kNaN, 1.0, 0},
      {1.0, 0.0, 0},
      {1.0, kNaN, 0},
      {1e-300, 1.0, 999999},
      {2.0, 0.35, std::numeric_limits<std::uint64_t>::max()},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(accept_rise(c.change, c.temperature, c.draw), plain_rule(c.change, c.temperature, c.draw))
        << "change " << c.change << " temperature " << c.temperature << " draw " << c.draw;
  }
  // Where the plain rule keeps a rise with u = 0 (exponents down to about
  // -745), the shortcut keeps it too.
  for (double change = 700.0; change < 760.0; change += 0.25) {
    EXPECT_EQ(accept_rise(change, 1.0, 0), plain_rule(change, 1.0, 0)) << change;
  }
}

}  // namespace
