// The packed form of the spatial index's cells, as the kernels read it: the
// cells' points, their lattice points' offsets from the cell's corner packed
// in 32 bits in groups of eight, each group's box, and the byte forms of
// points and query boxes compared with them. Layout and pure arithmetic only.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

// The packed form of a cell's lattice points, and what a visit of a cell
// sees of it.
struct PackedFormat {
  struct Point {
    double x, y, z;
    int id;
  };
  // Lattice points: whole coordinates of at most this size (they never fall
  // in the clamped outermost cells, and their integer forms cannot overflow).
  static constexpr double kLatticeLimit = 16777216.0;  // 2^24
  static constexpr int kPackedGroup = 8;
  // Cells whose edge is at most this many lattice units (offsets 0 to 31).
  static constexpr int kCellEdgeLimit = 32;
  static constexpr std::uint32_t kFarPacked = 0x005A5A5A;  // 90 on every axis
  // Group boxes come in runs of this many, filled up with a box that meets
  // no query (its byte 3 exceeds every query's), so that runs can be tested
  // at once.
  static constexpr int kBoxRun = 4;
  static constexpr std::uint64_t kNeverBox = std::uint64_t{0x40} << 24;

  // What a visit of one cell sees. The cell holds its lattice points in
  // [begin, off) and its other points in [off, end). For the lattice points
  // `packed` also holds their offsets from the cell's lowest corner (ox, oy,
  // oz), in order: x in the low byte, then y, then z; it is filled up to a
  // whole number of groups of kPackedGroup with kFarPacked, an offset of 90
  // on every axis (past the cut-off from any point that a query near the
  // cell can ask about, and small enough for byte arithmetic). `boxes`
  // holds, for each group, the box its lattice points span, in the form of
  // group_box, followed by kNeverBox up to a whole number of kBoxRun.
  struct CellView {
    const Point* begin;
    const Point* off;
    const Point* end;
    const std::uint32_t* packed;
    const std::uint64_t* boxes;
    int ox, oy, oz;
  };

  // The lattice part of one cell as seen from two lattice points a and b:
  // `groups` groups of packed offsets at `packed` (at least 1), the box of
  // each group at `boxes` (filled up as in CellView), the two points relative to the cell's corner in
  // the form of byte_form (within -17 and 48 of it on every axis when the
  // cell lies within a cut-off of 16 of them), and `reach`, the box within
  // the cut-off of both (as query_box gives it).
  struct LatticeCell {
    const std::uint32_t* packed;
    const std::uint64_t* boxes;
    int groups;
    std::uint32_t at, to;
    std::uint64_t reach;
  };

  // A point relative to a cell's corner (each coordinate -128 to 127) in the
  // form of the packed offsets, as bytes in two's complement; and back.
  static std::uint32_t byte_form(const int v[3]) {
    return static_cast<std::uint32_t>(v[0] & 0xFF) | static_cast<std::uint32_t>(v[1] & 0xFF) << 8 |
           static_cast<std::uint32_t>(v[2] & 0xFF) << 16;
  }
  static int byte_coordinate(std::uint32_t form, int axis) {
    return static_cast<int>(static_cast<std::int8_t>(form >> (8 * axis) & 0xFF));
  }

  // A box of offsets within a cell, lo[a] to hi[a] on axis a (each 0 to 31),
  // as eight bytes: lo on axes 0 to 2 in bytes 0 to 2, 63 - hi in bytes 4 to
  // 6, the other bytes 0.
  static std::uint64_t group_box(const int lo[3], const int hi[3]) {
    static_assert(kCellEdgeLimit <= 64, "offsets within a cell fit the box form");
    std::uint64_t box = 0;
    for (int a = 0; a < 3; ++a)
      box |= static_cast<std::uint64_t>(lo[a]) << (8 * a) | static_cast<std::uint64_t>(63 - hi[a]) << (8 * a + 32);
    return box;
  }
  // A query box lo[a] to hi[a] (any values, relative to the same corner), in
  // the form that box_meets compares: hi in bytes 0 to 2, 63 - lo in bytes 4
  // to 6, each clamped to 0..63 (which can only widen the box).
  static std::uint64_t query_box(const int lo[3], const int hi[3]) {
    auto clamp = [](int v) { return static_cast<std::uint64_t>(std::clamp(v, 0, 63)); };
    std::uint64_t box = 0;
    for (int a = 0; a < 3; ++a) box |= clamp(hi[a]) << (8 * a) | (63 - clamp(lo[a])) << (8 * a + 32);
    return box;
  }
  // True when a group's box and a query box share a point: every byte of
  // the group's form is at most the query's, found for all bytes at once
  // (64 + query - group stays within its byte and reaches 64 just then).
  static bool box_meets(std::uint64_t group, std::uint64_t query) {
    constexpr std::uint64_t kSixtyFour = 0x4040404040404040ull;
    return ((query + kSixtyFour - group) & kSixtyFour) == kSixtyFour;
  }

  // True for a point on the lattice: every coordinate a whole number, within
  // the lattice limit.
  static bool whole(double x, double y, double z) {
    auto on = [](double v) { return std::fabs(v) <= kLatticeLimit && v == static_cast<double>(static_cast<long>(v)); };
    return on(x) && on(y) && on(z);
  }
};
