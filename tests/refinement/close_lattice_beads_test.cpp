// Tests of the expansion's spacing test against a cell's lattice beads: for
// random lattice points around crowds of lattice beads (moved about, so that
// cells lose and regain beads, with a few beads off the lattice among them),
// the answer over the cells around a point equals a brute-force scan for a
// squared distance of 0 to 3 or 8, in both the vector and the portable form.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

#include "lattice/spatial_index.h"
#include "refinement/close_lattice_beads.h"

namespace {

using Point3 = std::array<long, 3>;

bool too_close(const Point3& a, const Point3& b) {
  const long dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  const long d2 = dx * dx + dy * dy + dz * dz;
  return d2 < 4 || d2 == 8;
}

struct Crowd {
  int beads;
  int low, high;  // of every coordinate
};

class CloseLatticeBeads : public ::testing::TestWithParam<Crowd> {};

TEST_P(CloseLatticeBeads, AgreesWithABruteForceScan) {
  const Crowd crowd = GetParam();
  std::mt19937_64 rng(static_cast<unsigned>(crowd.beads * 7 + crowd.high));
  std::uniform_int_distribution<int> coord(crowd.low, crowd.high);
  SpatialIndex index;
  std::vector<Point3> lattice(static_cast<std::size_t>(crowd.beads));
  std::vector<bool> on(static_cast<std::size_t>(crowd.beads), true);
  auto random_point = [&] { return Point3{coord(rng), coord(rng), coord(rng)}; };
  for (int id = 0; id < crowd.beads; ++id) {
    lattice[static_cast<std::size_t>(id)] = random_point();
    const Point3& p = lattice[static_cast<std::size_t>(id)];
    index.insert(id, static_cast<double>(p[0]), static_cast<double>(p[1]), static_cast<double>(p[2]));
  }
  // Moves: most to new lattice points, a few off the lattice (never close
  // by the lattice rule: the vector form leaves them to the caller).
  for (int k = 0; k < crowd.beads; ++k) {
    const int id = std::uniform_int_distribution<int>(0, crowd.beads - 1)(rng);
    const std::size_t i = static_cast<std::size_t>(id);
    lattice[i] = random_point();
    on[i] = k % 17 != 0;
    const double shift = on[i] ? 0.0 : 0.25;
    index.move(id, static_cast<double>(lattice[i][0]) + shift, static_cast<double>(lattice[i][1]),
               static_cast<double>(lattice[i][2]));
  }
  int close_points = 0;
  for (int trial = 0; trial < 3000; ++trial) {
    const Point3 p = random_point();
    bool vector_answer = false, portable_answer = false;
    index.for_each_cell_parts_around(
        static_cast<double>(p[0]), static_cast<double>(p[1]), static_cast<double>(p[2]), 3.33,
        [&](const SpatialIndex::CellView& cell) {
          const int offset[3] = {static_cast<int>(p[0]) - cell.ox, static_cast<int>(p[1]) - cell.oy,
                                 static_cast<int>(p[2]) - cell.oz};
          bool truth = false;
          for (const SpatialIndex::Point* q = cell.begin; q != cell.off; ++q)
            truth = truth || too_close(p, Point3{static_cast<long>(q->x), static_cast<long>(q->y), static_cast<long>(q->z)});
          const bool fast = lattice_bead_too_close(cell, offset);
          const bool plain = lattice_bead_too_close_portable(cell, offset);
          EXPECT_EQ(fast, truth) << "point " << p[0] << " " << p[1] << " " << p[2];
          EXPECT_EQ(plain, truth);
          vector_answer = vector_answer || fast;
          portable_answer = portable_answer || plain;
        });
    bool truth = false;
    for (std::size_t i = 0; i < lattice.size(); ++i) truth = truth || (on[i] && too_close(p, lattice[i]));
    EXPECT_EQ(vector_answer, truth);
    EXPECT_EQ(portable_answer, truth);
    close_points += truth;
  }
  // The crowds are dense enough for both answers to be common.
  EXPECT_GT(close_points, 300);
  EXPECT_LT(close_points, 2700);
}

INSTANTIATE_TEST_SUITE_P(Crowds, CloseLatticeBeads,
                         ::testing::Values(Crowd{400, 0, 40},       // a few cells, dozens of groups each
                                           Crowd{3000, 20, 60},     // crowded cells across a corner
                                           Crowd{1500, -70, -30},   // negative coordinates
                                           Crowd{120, 1000, 1020}));  // one small region
}  // namespace
