// Tests of the cell lookup on its own: every cell entered is found at its
// cell numbers, and no other, while the dense grid grows and after it gives
// way to the hash table; a visit near a box lists exactly the cells a
// brute-force scan of the entered cells finds; far-out coordinates clamp.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <vector>

#include "lattice/cell_lookup.h"

namespace {

using Place = CellLookup::Place;

// The cells of `entered` that a visit near the box [lo, hi] widened by
// `radius` must list: those whose span comes within `radius` of the box
// (every cell a visit may list is at least within the range of cell numbers).
std::set<int> cells_near(const std::vector<Place>& entered, const double lo[3], const double hi[3], double radius) {
  std::set<int> near;
  for (std::size_t c = 0; c < entered.size(); ++c) {
    double d2 = 0.0;
    for (int a = 0; a < 3; ++a) {
      const double start = entered[c][static_cast<std::size_t>(a)] * CellLookup::kCellSize;
      const double end = start + CellLookup::kCellSize;
      const double gap = start > hi[a] ? start - hi[a] : end < lo[a] ? lo[a] - end : 0.0;
      d2 += gap * gap;
    }
    if (d2 <= radius * radius) near.insert(static_cast<int>(c));
  }
  return near;
}

TEST(CellLookup, EveryCellIsFoundAtItsNumbersThroughGrowthAndTheHashTable) {
  // Cells near the origin first (the dense grid grows around them), then
  // ever farther ones, until the grid would exceed its size and the table
  // takes over; each step checks every cell so far and a few empty places.
  std::mt19937_64 rng(5);
  CellLookup lookup;
  std::vector<Place> entered;
  std::set<Place> taken;
  bool saw_dense = false, saw_hash = false;
  for (int round = 0; round < 12; ++round) {
    const int spread = 2 << round;  // up to 8192 cells a side
    std::uniform_int_distribution<int> coordinate(-spread, spread);
    for (int k = 0; k < 250; ++k) {
      const Place p{coordinate(rng), coordinate(rng), coordinate(rng)};
      if (!taken.insert(p).second) continue;
      ASSERT_EQ(lookup.find(p[0], p[1], p[2]), -1);
      ASSERT_EQ(lookup.add(p[0], p[1], p[2]), static_cast<int>(entered.size()));
      entered.push_back(p);
    }
    (lookup.dense() ? saw_dense : saw_hash) = true;
    for (std::size_t c = 0; c < entered.size(); ++c) {
      ASSERT_EQ(lookup.find(entered[c][0], entered[c][1], entered[c][2]), static_cast<int>(c));
      ASSERT_EQ(lookup.place(static_cast<int>(c)), entered[c]);
    }
    for (int k = 0; k < 40; ++k) {
      const Place p{coordinate(rng), coordinate(rng), coordinate(rng)};
      if (!taken.count(p)) {
        ASSERT_EQ(lookup.find(p[0], p[1], p[2]), -1);
      }
    }
  }
  EXPECT_TRUE(saw_dense);
  EXPECT_TRUE(saw_hash);

  lookup.clear();
  EXPECT_TRUE(lookup.dense());
  EXPECT_EQ(lookup.find(entered[0][0], entered[0][1], entered[0][2]), -1);
}

TEST(CellLookup, VisitsNearABoxListEachCellWithinReachOnce) {
  // A cluster of cells, in a dense grid and (with one far cell) in the hash
  // table; boxes of every width, from a point to many cells a side (the
  // pruned and the unpruned listing).
  for (const bool far_cell : {false, true}) {
    std::mt19937_64 rng(far_cell ? 11 : 7);
    CellLookup lookup;
    std::vector<Place> entered;
    std::set<Place> taken;
    std::uniform_int_distribution<int> coordinate(-6, 6);
    for (int k = 0; k < 600; ++k) {
      const Place p{coordinate(rng), coordinate(rng), coordinate(rng)};
      if (!taken.insert(p).second) continue;
      lookup.add(p[0], p[1], p[2]);
      entered.push_back(p);
    }
    if (far_cell) {
      lookup.add(40000, -40000, 40000);
      entered.push_back(Place{40000, -40000, 40000});
    }
    ASSERT_EQ(lookup.dense(), !far_cell);
    std::uniform_real_distribution<double> at(-220.0, 220.0), width(0.0, 300.0), reach(0.0, 80.0);
    for (int q = 0; q < 300; ++q) {
      double lo[3], hi[3];
      for (int a = 0; a < 3; ++a) {
        lo[a] = at(rng);
        hi[a] = lo[a] + (q % 3 == 0 ? 0.0 : width(rng));
      }
      const double radius = q % 5 == 0 ? 0.0 : reach(rng);
      std::multiset<int> listed;
      lookup.for_each_cell_near(lo[0], lo[1], lo[2], hi[0], hi[1], hi[2], radius,
                                [&](int cell) { listed.insert(cell); });
      // Every cell within reach is listed, none twice, and none out of the
      // range of cell numbers that the widened box spans.
      for (const int cell : cells_near(entered, lo, hi, radius)) ASSERT_EQ(listed.count(cell), 1u) << q;
      for (const int cell : listed) {
        ASSERT_EQ(listed.count(cell), 1u);
        for (int a = 0; a < 3; ++a) {
          const int c = entered[static_cast<std::size_t>(cell)][static_cast<std::size_t>(a)];
          ASSERT_GE(c, CellLookup::cell_of(lo[a] - radius));
          ASSERT_LE(c, CellLookup::cell_of(hi[a] + radius));
        }
      }
    }
  }
}

TEST(CellLookup, CellNumbersAreFloorsAndClampFarOut) {
  struct Case {
    double v;
    long cell;
  };
  const Case cases[] = {{0.0, 0}, {31.999, 0}, {32.0, 1}, {-0.5, -1}, {-32.0, -1}, {-32.5, -2}, {1000.0, 31}};
  for (const Case& c : cases) EXPECT_EQ(CellLookup::cell_of(c.v), c.cell) << c.v;
  // Beyond the outermost cells every coordinate lands in them; not a number
  // lands in the lowest.
  const long top = CellLookup::cell_of(1e300), bottom = CellLookup::cell_of(-1e300);
  EXPECT_EQ(CellLookup::cell_of(1e12), top);
  EXPECT_EQ(CellLookup::cell_of(std::numeric_limits<double>::infinity()), top);
  EXPECT_EQ(CellLookup::cell_of(-1e12), bottom);
  EXPECT_EQ(CellLookup::cell_of(std::nan("")), bottom);
  EXPECT_GT(top, 1L << 18);
  EXPECT_LT(bottom, -(1L << 18));
}

}  // namespace
