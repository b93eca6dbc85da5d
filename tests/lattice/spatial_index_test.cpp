// Tests of the spatial index of a bead chain: after any sequence of inserts
// and moves (within a cell, across cells, far out, negative, on and off the
// lattice), a box query visits every bead truly inside the box, each bead
// once, with its current coordinates, lattice beads first in each cell.
// Checked against a brute-force scan of a plain copy.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "lattice/double_list.h"
#include "lattice/spatial_index.h"

namespace {

using Point3 = std::array<double, 3>;

struct Box {
  Point3 lo, hi;
};

bool inside(const Point3& p, const Box& b) {
  for (int a = 0; a < 3; ++a)
    if (!(b.lo[a] <= p[a] && p[a] <= b.hi[a])) return false;
  return true;
}

// Runs one query and checks it against the brute-force answer.
void check_query(const SpatialIndex& index, const std::vector<Point3>& truth, const Box& box) {
  std::vector<int> visits(truth.size(), 0);
  bool coordinates_match = true;
  index.for_each_in_box(box.lo[0], box.lo[1], box.lo[2], box.hi[0], box.hi[1], box.hi[2],
                        [&](const SpatialIndex::Point& p) {
                          ASSERT_GE(p.id, 0);
                          ASSERT_LT(p.id, static_cast<int>(truth.size()));
                          ++visits[static_cast<std::size_t>(p.id)];
                          const Point3& t = truth[static_cast<std::size_t>(p.id)];
                          if (p.x != t[0] || p.y != t[1] || p.z != t[2]) coordinates_match = false;
                        });
  EXPECT_TRUE(coordinates_match);
  // Every cell holds its lattice points first, and each bead is where the
  // index says it is.
  bool parts_hold = true, places_hold = true;
  index.for_each_cell_parts_near(box.lo[0], box.lo[1], box.lo[2], box.hi[0], box.hi[1], box.hi[2], 0.0,
                                 [&](const SpatialIndex::CellView& cell) {
                                   if (cell.off < cell.begin || cell.off > cell.end) parts_hold = false;
                                   // The last group of offsets is filled with far ones.
                                   const long lattice = cell.off - cell.begin;
                                   for (long k = lattice; k % SpatialIndex::kPackedGroup != 0; ++k)
                                     if (cell.packed[k] != SpatialIndex::kFarPacked) parts_hold = false;
                                   // Each group keeps the box its offsets span.
                                   for (long g = 0; g * SpatialIndex::kPackedGroup < lattice; ++g) {
                                     int lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
                                     for (long k = g * SpatialIndex::kPackedGroup;
                                          k < std::min(lattice, (g + 1) * SpatialIndex::kPackedGroup); ++k)
                                       for (int a = 0; a < 3; ++a) {
                                         const int v = static_cast<int>(cell.packed[k] >> (8 * a) & 0xFF);
                                         lo[a] = std::min(lo[a], v);
                                         hi[a] = std::max(hi[a], v);
                                       }
                                     if (cell.boxes[g] != SpatialIndex::group_box(lo, hi)) parts_hold = false;
                                   }
                                   for (const SpatialIndex::Point* q = cell.begin; q < cell.end; ++q) {
                                     if (SpatialIndex::whole(q->x, q->y, q->z) != (q < cell.off)) parts_hold = false;
                                     if (index.point_of(q->id) != q) places_hold = false;
                                     if (index.packed_of(q->id) != (q < cell.off ? cell.packed + (q - cell.begin) : nullptr))
                                       places_hold = false;
                                     if (q >= cell.off) continue;
                                     // The packed offsets from the cell's corner give the point back.
                                     const std::uint32_t v = cell.packed[q - cell.begin];
                                     if (cell.ox + static_cast<int>(v & 0xFF) != q->x ||
                                         cell.oy + static_cast<int>(v >> 8 & 0xFF) != q->y ||
                                         cell.oz + static_cast<int>(v >> 16) != q->z)
                                       parts_hold = false;
                                   }
                                 });
  EXPECT_TRUE(parts_hold);
  EXPECT_TRUE(places_hold);
  for (std::size_t id = 0; id < truth.size(); ++id) {
    EXPECT_LE(visits[id], 1) << "bead " << id << " visited twice";
    if (inside(truth[id], box)) {
      EXPECT_EQ(visits[id], 1) << "bead " << id << " missed";
    }
  }
}

// The short cube query: every bead within `radius` on each axis of c is
// visited once (others of the same cells may be too).
void check_around(const SpatialIndex& index, const std::vector<Point3>& truth, const Point3& c, double radius) {
  std::vector<int> visits(truth.size(), 0);
  index.for_each_cell_parts_around(c[0], c[1], c[2], radius, [&](const SpatialIndex::CellView& cell) {
    for (const SpatialIndex::Point* q = cell.begin; q != cell.end; ++q) ++visits[static_cast<std::size_t>(q->id)];
  });
  for (std::size_t id = 0; id < truth.size(); ++id) {
    EXPECT_LE(visits[id], 1) << "bead " << id << " visited twice";
    bool near = true;
    for (int a = 0; a < 3; ++a) near = near && std::fabs(truth[id][a] - c[a]) <= radius;
    if (near) {
      EXPECT_EQ(visits[id], 1) << "bead " << id << " missed";
    }
  }
}

// Inserts `count` beads at random lattice points (each coordinate from
// `coord`), ids from 0, recording them in `truth`.
void insert_lattice_beads(SpatialIndex& index, std::vector<Point3>& truth, int count,
                          std::uniform_int_distribution<int>& coord, std::mt19937_64& rng) {
  for (int id = 0; id < count; ++id) {
    Point3 p{static_cast<double>(coord(rng)), static_cast<double>(coord(rng)), static_cast<double>(coord(rng))};
    index.insert(id, p[0], p[1], p[2]);
    truth.push_back(p);
  }
}

// A random coordinate from one of several regimes.
double random_coordinate(std::mt19937_64& rng) {
  std::uniform_int_distribution<int> regime(0, 5);
  switch (regime(rng)) {
    case 0: return static_cast<double>(std::uniform_int_distribution<int>(0, 60)(rng));   // a small lattice
    case 1: return std::uniform_real_distribution<double>(-40.0, 40.0)(rng);              // around 0, non-whole
    case 2: return static_cast<double>(std::uniform_int_distribution<int>(-2000, 2000)(rng));  // many cells
    case 3: return std::uniform_real_distribution<double>(1e7, 1e8)(rng);                 // beyond the cell limit
    case 4: return -std::uniform_real_distribution<double>(1e7, 1e8)(rng);                // beyond, negative
    default: return 16.0 * std::uniform_int_distribution<int>(-3, 3)(rng);                // on cell faces
  }
}

// A query box around one point, from a fraction of a cell to a few cells wide.
Box box_around(const Point3& c, std::mt19937_64& rng) {
  std::uniform_real_distribution<double> half(0.0, 40.0);
  Box b;
  for (int a = 0; a < 3; ++a) {
    double h = half(rng);
    b.lo[a] = c[a] - h;
    b.hi[a] = c[a] + h;
  }
  return b;
}

TEST(SpatialIndex, BoxQueriesFindEveryBeadInTheBoxAfterInsertsAndMoves) {
  std::mt19937_64 rng(20240611);
  SpatialIndex index;
  std::vector<Point3> truth;
  auto random_point = [&] { return Point3{random_coordinate(rng), random_coordinate(rng), random_coordinate(rng)}; };
  auto query_some = [&] {
    for (int q = 0; q < 40; ++q) {
      // Around a bead, around its neighbourhood, or anywhere.
      Point3 c = truth.empty() || q % 3 == 2 ? random_point() : truth[rng() % truth.size()];
      if (q % 3 == 1) c[0] += 15.5;
      check_query(index, truth, box_around(c, rng));
      check_around(index, truth, c, q % 2 == 0 ? 3.33 : 15.9);
    }
  };
  // Enough beads in distinct cells for the cell table to grow several times.
  for (int id = 0; id < 3000; ++id) {
    Point3 p = random_point();
    index.insert(id, p[0], p[1], p[2]);
    truth.push_back(p);
  }
  query_some();
  for (int step = 0; step < 20000; ++step) {
    const std::size_t id = rng() % truth.size();
    Point3 p = truth[id];
    switch (step % 4) {
      case 0:  // one lattice step, often across a cell face
        for (double& v : p) v += static_cast<double>(static_cast<int>(rng() % 3) - 1);
        break;
      case 1:  // a step of a few cells
        p[rng() % 3] += std::uniform_real_distribution<double>(-50.0, 50.0)(rng);
        break;
      case 2:  // anywhere
        p = random_point();
        break;
      default:  // back to where it came from after a far jump
        index.move(static_cast<int>(id), 1e9, -1e9, 1e9);
        break;
    }
    index.move(static_cast<int>(id), p[0], p[1], p[2]);
    truth[id] = p;
    if (step % 2000 == 0) query_some();
  }
  query_some();

  index.clear();
  truth.clear();
  for (int id = 0; id < 50; ++id) {
    Point3 p{static_cast<double>(id), -static_cast<double>(id), 0.5};
    index.insert(id, p[0], p[1], p[2]);
    truth.push_back(p);
  }
  check_query(index, truth, Box{{-100, -100, -100}, {100, 100, 100}});
}

TEST(SpatialIndex, CrowdedCellsKeepTheirLatticeBeadsFirstThroughManyMoves) {
  // Many beads a cell, nearly all on the lattice, a few stepping off it and
  // back: the bookkeeping of the two parts of a cell is exercised at every
  // kind of removal.
  std::mt19937_64 rng(7);
  std::uniform_int_distribution<int> coord(0, 40), step(-1, 1);
  SpatialIndex index;
  std::vector<Point3> truth;
  insert_lattice_beads(index, truth, 400, coord, rng);
  const Box all{{-100, -100, -100}, {200, 200, 200}};
  auto on_lattice = [](const Point3& p) { return SpatialIndex::whole(p[0], p[1], p[2]); };
  for (int move = 0; move < 3000; ++move) {
    const std::size_t id = rng() % truth.size();
    Point3 p = truth[id];
    for (double& v : p) v = std::trunc(v) + step(rng);
    if (move % 10 == 0) p[move % 3] += 0.5;  // off the lattice now and then
    // A move between lattice points may take the step form.
    if (move % 2 == 1 && on_lattice(truth[id]) && on_lattice(p)) index.step(static_cast<int>(id), p[0], p[1], p[2]);
    else index.move(static_cast<int>(id), p[0], p[1], p[2]);
    truth[id] = p;
    if (move % 50 == 0) check_query(index, truth, all);
  }
  check_query(index, truth, all);
}

// One listing of check_lattice_cells: `found` cells at `cells`.
void check_lattice_cells_found(const SpatialIndex& index, const std::array<int, 3>& a, const std::array<int, 3>& b,
                               int radius, const SpatialIndex::LatticeCell* cells, int found) {
  std::vector<SpatialIndex::CellView> expected;
  bool mixed = false;
  index.for_each_cell_parts_near(std::min(a[0], b[0]), std::min(a[1], b[1]), std::min(a[2], b[2]),
                                 std::max(a[0], b[0]), std::max(a[1], b[1]), std::max(a[2], b[2]), radius,
                                 [&](const SpatialIndex::CellView& cell) {
                                   if (cell.off != cell.end) mixed = true;
                                   if (cell.off != cell.begin) expected.push_back(cell);
                                 });
  if (mixed) {
    EXPECT_EQ(found, -1);
    return;
  }
  ASSERT_EQ(found, static_cast<int>(expected.size()));
  for (int c = 0; c < found; ++c) {
    const SpatialIndex::CellView& want = expected[static_cast<std::size_t>(c)];
    const SpatialIndex::LatticeCell& got = cells[c];
    EXPECT_EQ(got.packed, want.packed);
    EXPECT_EQ(got.boxes, want.boxes);
    EXPECT_EQ(got.groups, (want.off - want.begin + 7) / 8);
    const int corner[3] = {want.ox, want.oy, want.oz};
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(SpatialIndex::byte_coordinate(got.at, k), a[static_cast<std::size_t>(k)] - corner[k]);
      EXPECT_EQ(SpatialIndex::byte_coordinate(got.to, k), b[static_cast<std::size_t>(k)] - corner[k]);
    }
    // A point of the cell meets the reach exactly when it lies within the
    // radius of the box of a and b on every axis.
    for (int x = 0; x < 32; x += 3)
      for (int y = 0; y < 32; y += 5)
        for (int z = 0; z < 32; ++z) {
          const int p[3] = {x, y, z};
          bool within = true;
          for (int k = 0; k < 3; ++k)
            within = within && p[k] >= std::min(a[k], b[k]) - corner[k] - radius &&
                     p[k] <= std::max(a[k], b[k]) - corner[k] + radius;
          ASSERT_EQ(SpatialIndex::box_meets(SpatialIndex::group_box(p, p), got.reach), within)
              << "point " << x << " " << y << " " << z;
        }
  }
}

// The lattice cells that the index lists for a move from a to b, with the
// reach of each, against a plain query of the same cells, and the boxes
// compared point by point against the reach: the general listing at the
// cut-off, and the listing of at most two cells a side at 8 and at 15.
void check_lattice_cells(const SpatialIndex& index, const std::array<int, 3>& a, const std::array<int, 3>& b) {
  for (int radius : {16, 8, 15}) {
    SCOPED_TRACE(radius);
    SpatialIndex::LatticeCell cells[27];
    const int found = radius == 16 ? index.lattice_cells_near(a.data(), b.data(), radius, cells)
                                   : index.lattice_cells_close(a.data(), b.data(), radius, cells);
    check_lattice_cells_found(index, a, b, radius, cells, found);
  }
}

TEST(SpatialIndex, LatticeCellsAroundAMoveAreTheCellsAQueryVisits) {
  std::mt19937_64 rng(11);
  std::uniform_int_distribution<int> coord(0, 150), step(-1, 1);
  SpatialIndex index;
  std::vector<Point3> truth;
  insert_lattice_beads(index, truth, 600, coord, rng);
  auto check_some = [&] {
    for (int q = 0; q < 60; ++q) {
      const Point3& p = truth[rng() % truth.size()];
      std::array<int, 3> a{static_cast<int>(p[0]), static_cast<int>(p[1]), static_cast<int>(p[2])}, b = a;
      for (int& v : b) v += step(rng);
      check_lattice_cells(index, a, b);
    }
  };
  check_some();
  for (int move = 0; move < 4000; ++move) {
    const std::size_t id = rng() % truth.size();
    Point3 p = truth[id];
    for (double& v : p) v = std::trunc(v) + step(rng);
    if (move == 2000) p[0] += 0.5;  // one bead off the lattice: its cell is mixed from now on
    const bool both_on_lattice = SpatialIndex::whole(truth[id][0], truth[id][1], truth[id][2]) &&
                                 SpatialIndex::whole(p[0], p[1], p[2]);
    if (move % 2 == 1 && both_on_lattice) index.step(static_cast<int>(id), p[0], p[1], p[2]);
    else index.move(static_cast<int>(id), p[0], p[1], p[2]);
    truth[id] = p;
    if (move % 500 == 0) check_some();
  }
  check_some();
  check_query(index, truth, Box{{-100, -100, -100}, {300, 300, 300}});

  // Cells in the hash table (one bead far out makes the region too large for
  // a grid): the listing of the close cells finds them there too.
  SpatialIndex spread;
  std::vector<Point3> spread_truth;
  insert_lattice_beads(spread, spread_truth, 600, coord, rng);
  spread.insert(600, 8000000.0, 0.0, 0.0);
  for (int q = 0; q < 200; ++q) {
    const Point3& p = spread_truth[rng() % spread_truth.size()];
    std::array<int, 3> a{static_cast<int>(p[0]), static_cast<int>(p[1]), static_cast<int>(p[2])}, b = a;
    for (int& v : b) v += step(rng);
    for (int radius : {8, 15}) {
      SCOPED_TRACE(radius);
      SpatialIndex::LatticeCell cells[27];
      const int found = spread.lattice_cells_close(a.data(), b.data(), radius, cells);
      ASSERT_GE(found, 1);
      check_lattice_cells_found(spread, a, b, radius, cells, found);
    }
  }
}

TEST(SpatialIndex, TheChainsIndexFollowsAppendSetValueAndClear) {
  Double_list list;
  std::vector<Point3> truth;
  for (int k = 0; k < 200; ++k) {
    Point3 p{static_cast<double>(3 * k), static_cast<double>(k % 7), -0.5 * k};
    list.append_node(p[0], p[1], p[2]);
    truth.push_back(p);
  }
  std::mt19937_64 rng(7);
  for (int step = 0; step < 2000; ++step) {
    const int k = static_cast<int>(rng() % truth.size());
    Point3 p{random_coordinate(rng), random_coordinate(rng), random_coordinate(rng)};
    list.set_value(k + 1, p[0], p[1], p[2]);
    truth[static_cast<std::size_t>(k)] = p;
    if (step % 100 == 0) check_query(list.index(), truth, box_around(p, rng));
  }
  for (const Point3& p : truth) check_query(list.index(), truth, Box{p, p});

  list.clear();
  truth.clear();
  list.append_node(5, 5, 5);
  truth.push_back({5, 5, 5});
  check_query(list.index(), truth, Box{{0, 0, 0}, {10, 10, 10}});
}

}  // namespace
