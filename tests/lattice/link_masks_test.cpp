// Tests of the link test's answers by offset: for every offset within reach
// and a table of link limits (whole, roots of whole numbers, the defaults,
// 0, negative, infinite, not a number), the kept answer equals the plain
// test "the square root of the squared distance is above the limit", also
// after the limit changes back and forth.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "lattice/link_masks.h"

namespace {

std::uint32_t plain_mask(double limit, const int offset[3]) {
  std::uint32_t bits = 0;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) {
        const double dx = offset[0] + i - 1, dy = offset[1] + j - 1, dz = offset[2] + k - 1;
        const bool too_long = std::sqrt((dx * dx + dy * dy) + dz * dz) > limit;
        bits |= static_cast<std::uint32_t>(!too_long) << (9 * i + 3 * j + k);
      }
  return bits;
}

TEST(LinkMasks, EveryOffsetAgreesWithThePlainTestForEachLimit) {
  const std::vector<double> limits = {8.0, std::sqrt(10.0), 3.1622776601683795, 2.8284271247461903, 5.0, 1.0,
                                      0.5, 0.0, -1.0, 12.5, std::numeric_limits<double>::infinity(),
                                      std::numeric_limits<double>::quiet_NaN(), 8.0};
  LinkMasks masks;
  for (double limit : limits) {
    for (int x = -LinkMasks::kReach; x <= LinkMasks::kReach; ++x)
      for (int y = -LinkMasks::kReach; y <= LinkMasks::kReach; ++y)
        for (int z = -LinkMasks::kReach; z <= LinkMasks::kReach; ++z) {
          const int offset[3] = {x, y, z};
          ASSERT_EQ(masks.of(limit, offset), plain_mask(limit, offset))
              << "limit " << limit << " offset " << x << " " << y << " " << z;
          ASSERT_EQ(masks.of(limit, offset), plain_mask(limit, offset));  // kept
        }
  }
}

TEST(LinkMasks, OffsetsAreWholeAndWithinReachOrRefused) {
  struct Case {
    double own[3], other[3];
    bool whole;
  };
  const Case cases[] = {
      {{10, 10, 10}, {12, 9, 10}, true},
      {{10, 10, 10}, {18, 2, 10}, true},      // at the reach on two axes
      {{10, 10, 10}, {19, 10, 10}, false},    // beyond it
      {{10, 10, 10}, {12.5, 10, 10}, false},  // not whole
      {{1e15, 0, 0}, {1e15 + 3, 0, 0}, true},
      {{0, 0, 0}, {std::numeric_limits<double>::quiet_NaN(), 0, 0}, false},
  };
  for (const Case& c : cases) {
    int out[3];
    const bool got = LinkMasks::offset(c.own[0], c.own[1], c.own[2], c.other[0], c.other[1], c.other[2], out);
    EXPECT_EQ(got, c.whole) << c.other[0];
    if (got) {
      for (int a = 0; a < 3; ++a) EXPECT_EQ(out[a], c.own[a] - c.other[a]);
    }
  }
}

}  // namespace
