// The link test of a move, and its answers by offset: which of the 27 points
// around a lattice bead keep the link to a chain neighbour within the link
// limit. For a neighbour at a whole offset from the bead the answer depends
// on that offset alone, so it is worked out once per offset and kept.
#pragma once

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

// "The distance is above `limit`", as the square root of the squared
// distance compares; the square root is taken only near the limit.
struct LinkTest {
  double limit, low2, high2;
  bool exact_only;
  explicit LinkTest(double link_limit)
      : limit(link_limit),
        low2(link_limit * link_limit * (1.0 - 1e-9)),
        high2(link_limit * link_limit * (1.0 + 1e-9)),
        exact_only(!(link_limit > 0.0) || std::isinf(link_limit)) {}
  // For the squared distance d2 of a point from a chain neighbour.
  bool too_long(double d2) const {
    if (!exact_only) {
      if (d2 < low2) return false;
      if (d2 > high2) return true;
    }
    return std::sqrt(d2) > limit;
  }
};

class LinkMasks {
 public:
  // Offsets covered on each axis: -kReach to kReach.
  static constexpr int kReach = 8;

  // The offset of neighbour n from bead `own` (both lattice points held as
  // reals) when it is whole and within kReach on every axis; else false.
  static bool offset(double own_x, double own_y, double own_z, double n_x, double n_y, double n_z, int out[3]) {
    const double d[3] = {own_x - n_x, own_y - n_y, own_z - n_z};
    for (int a = 0; a < 3; ++a) {
      if (!(std::fabs(d[a]) <= kReach)) return false;
      out[a] = static_cast<int>(d[a]);
      if (static_cast<double>(out[a]) != d[a]) return false;
    }
    return true;
  }

  // The points of the 27 around the bead (bit 9 i + 3 j + k for the step
  // (i - 1, j - 1, k - 1)) whose link to a neighbour at `offset` from the
  // bead is not too long for `limit`.
  std::uint32_t of(double limit, const int offset[3]) {
    if (std::bit_cast<std::uint64_t>(limit) != limit_bits_) {
      limit_bits_ = std::bit_cast<std::uint64_t>(limit);
      known_.fill(0);
    }
    const std::size_t i = static_cast<std::size_t>(((offset[0] + kReach) * kSide + offset[1] + kReach) * kSide +
                                                   offset[2] + kReach);
    if (!(known_[i / 64] >> (i % 64) & 1)) {
      masks_[i] = work_out(limit, offset);
      known_[i / 64] |= std::uint64_t{1} << (i % 64);
    }
    return masks_[i];
  }

 private:
  static constexpr int kSide = 2 * kReach + 1;
  static constexpr std::size_t kOffsets = static_cast<std::size_t>(kSide) * kSide * kSide;

  // The squared distances split by axis and summed as ((x x + y y) + z z),
  // as the enumeration of candidates sums them; whole numbers, so exact.
  static std::uint32_t work_out(double limit, const int offset[3]) {
    const LinkTest link(limit);
    double s[3][3];
    for (int a = 0; a < 3; ++a)
      for (int step = 0; step < 3; ++step) {
        const double v = static_cast<double>(offset[a] + step - 1);
        s[a][step] = v * v;
      }
    std::uint32_t bits = 0;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        const double xy = s[0][i] + s[1][j];
        for (int k = 0; k < 3; ++k)
          bits |= static_cast<std::uint32_t>(!link.too_long(xy + s[2][k])) << (9 * i + 3 * j + k);
      }
    return bits;
  }

  std::uint64_t limit_bits_ = 0x7FF8DEADBEEF0000ull;  // no limit yet (a NaN no caller passes)
  std::array<std::uint64_t, (kOffsets + 63) / 64> known_{};
  std::array<std::uint32_t, kOffsets> masks_{};
};
