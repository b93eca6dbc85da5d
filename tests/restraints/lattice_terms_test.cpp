// Tests of the pair potential's lattice loop: for moves between lattice
// points of a crowded index, the sums over the cells around the move equal
// a brute-force sum over every bead, on the vector path and the portable
// one, with the moved bead left out, pairs at the cut-off and beyond it,
// and a bead on the target point (not a number); and the same for the beads
// within 8 of the move alone, with their count.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "lattice/spatial_index.h"
#include "restraints/lattice_terms.h"
#include "restraints/pair_potential.h"

namespace {

using Point = std::array<int, 3>;

double brute_sum(const std::vector<Point>& beads, int skip, const Point& c, const double* table) {
  double sum = 0.0;
  for (std::size_t id = 0; id < beads.size(); ++id) {
    if (static_cast<int>(id) == skip) continue;
    int d2 = 0;
    for (int k = 0; k < 3; ++k) d2 += (beads[id][static_cast<std::size_t>(k)] - c[static_cast<std::size_t>(k)]) *
                                      (beads[id][static_cast<std::size_t>(k)] - c[static_cast<std::size_t>(k)]);
    sum += table[d2 < 257 ? d2 : 257];
  }
  return sum;
}

void expect_same(double got, double want) {
  if (std::isnan(want)) {
    EXPECT_TRUE(std::isnan(got));
    return;
  }
  EXPECT_NEAR(got, want, 1e-9 * (1.0 + std::fabs(want)));
}

TEST(LatticeTerms, SumsOverTheCellsAroundAMoveEqualTheSumOverAllBeads) {
  const PairPotential potential(8.0);
  std::mt19937_64 rng(3);
  std::uniform_int_distribution<int> coord(20, 110), step(-1, 1);
  SpatialIndex index;
  std::vector<Point> beads;
  for (int id = 0; id < 700; ++id) {
    Point p{coord(rng), coord(rng), coord(rng)};
    if (id % 50 == 0 && id > 0) p = beads.back(), p[static_cast<std::size_t>(id % 3)] += 16;  // at the cut-off
    if (id % 50 == 1 && id > 1) p = beads.back(), p[static_cast<std::size_t>(id % 3)] += 1;   // just past it
    index.insert(id, p[0], p[1], p[2]);
    beads.push_back(p);
  }
  int onto_a_bead = 0;
  for (int trial = 0; trial < 400; ++trial) {
    // Now and then a bead that had a neighbour one step away, moving onto it.
    const bool onto = trial % 10 == 0;
    const int mover = onto ? 50 * static_cast<int>(1 + rng() % 13) : static_cast<int>(rng() % beads.size());
    const Point at = beads[static_cast<std::size_t>(mover)];
    Point to = at;
    if (onto) {
      to = beads[static_cast<std::size_t>(mover + 1)];
      for (int k = 0; k < 3; ++k)
        to[static_cast<std::size_t>(k)] = std::clamp(to[static_cast<std::size_t>(k)], at[static_cast<std::size_t>(k)] - 1,
                                                     at[static_cast<std::size_t>(k)] + 1);
    } else {
      for (int& v : to) v += step(rng);
    }
    SpatialIndex::LatticeCell cells[27];
    const int found = index.lattice_cells_near(at.data(), to.data(), 16, cells);
    ASSERT_GE(found, 0);
    const std::uint32_t* own = index.packed_of(mover);
    const double want_at = brute_sum(beads, mover, at, potential.table());
    const double want_to = brute_sum(beads, mover, to, potential.table());
    onto_a_bead += std::isnan(want_to);
    double fast[2][2] = {{0, 0}, {0, 0}}, portable[2][2] = {{0, 0}, {0, 0}};
    add_lattice_terms(cells, found, own, potential.table(), fast);
    add_lattice_terms_portable(cells, found, own, potential.table(), portable);
    expect_same(fast[0][0] + fast[1][0], want_at);
    expect_same(fast[0][1] + fast[1][1], want_to);
    expect_same(portable[0][0] + portable[1][0], want_at);
    expect_same(portable[0][1] + portable[1][1], want_to);
    // Only the beads closer than 8 to either place, from the cells within 8:
    // their number and their terms at both places.
    {
      SpatialIndex::LatticeCell close[27];
      const int close_found = index.lattice_cells_close(at.data(), to.data(), 8, close);
      ASSERT_GE(close_found, 0);
      int want_near = 0;
      double near_at = 0.0, near_to = 0.0;
      for (std::size_t id = 0; id < beads.size(); ++id) {
        if (static_cast<int>(id) == mover) continue;
        int a2 = 0, b2 = 0;
        for (std::size_t k = 0; k < 3; ++k) {
          a2 += (beads[id][k] - at[k]) * (beads[id][k] - at[k]);
          b2 += (beads[id][k] - to[k]) * (beads[id][k] - to[k]);
        }
        if (a2 >= 64 && b2 >= 64) continue;
        ++want_near;
        near_at += potential.table()[a2 < 257 ? a2 : 257];
        near_to += potential.table()[b2 < 257 ? b2 : 257];
      }
      double near_fast[2][2] = {{0, 0}, {0, 0}}, near_portable[2][2] = {{0, 0}, {0, 0}};
      EXPECT_EQ(add_near_lattice_terms(close, close_found, own, potential.table(), 64, near_fast), want_near);
      EXPECT_EQ(add_near_lattice_terms_portable(close, close_found, own, potential.table(), 64, near_portable),
                want_near);
      expect_same(near_fast[0][0] + near_fast[1][0], near_at);
      expect_same(near_fast[0][1] + near_fast[1][1], near_to);
      expect_same(near_portable[0][0] + near_portable[1][0], near_at);
      expect_same(near_portable[0][1] + near_portable[1][1], near_to);
    }
    // Keep the crowd moving, so that cells fill, empty and regroup.
    const int moved = static_cast<int>(rng() % beads.size());
    Point& p = beads[static_cast<std::size_t>(moved)];
    for (int& v : p) v = std::clamp(v + step(rng), 0, 130);
    index.move(moved, p[0], p[1], p[2]);
  }
  EXPECT_GT(onto_a_bead, 10);
}

}  // namespace
