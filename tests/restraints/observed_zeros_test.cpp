// Tests of the observed zeros found near a move: the total and a move's
// change against a naive sum over every pair of flagged beads, where the
// beads crowd within the reach of each other (read in order), where they lie
// far apart (read through the spatial index) and both at once; beads without
// a flag, and a chain of fewer beads than flags, hold no terms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "lattice/double_list.h"
#include "restraints/observed_zeros.h"

namespace {

// Groups of beads, each in a cube of edge 10 of its own, the cubes far
// apart in a cube of edge 2,000.
struct Layout {
  const char* name;
  std::vector<int> groups;  // beads of each group
};

double naive_pair(const node& a, const double b[3], double reach, double weight) {
  const double d = std::sqrt((a.x - b[0]) * (a.x - b[0]) + (a.y - b[1]) * (a.y - b[1]) + (a.z - b[2]) * (a.z - b[2]));
  return d < reach ? weight * (reach - d) * (reach - d) : 0.0;
}

TEST(ObservedZeros, TotalAndChangeAreTheNaiveSumsCrowdedOrSpread) {
  const Layout layouts[] = {{"crowded", {70}}, {"spread", std::vector<int>(24, 3)}, {"both", {36, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3}}};
  constexpr double kReach = 12.0, kWeight = 0.7;
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(layout.name);
    std::mt19937_64 rng(31);
    Double_list chain;
    auto whole = [&](int edge) { return static_cast<double>(static_cast<int>(rng() % edge) - edge / 2); };
    for (int beads : layout.groups) {
      const double x = whole(2000), y = whole(2000), z = whole(2000);
      for (int i = 0; i < beads; ++i) chain.append_node(x + whole(10), y + whole(10), z + whole(10));
    }
    const int size = chain.size;
    std::vector<char> counted(static_cast<std::size_t>(size), 1);
    for (int i = 0; i < size; i += 4) counted[static_cast<std::size_t>(i)] = 0;
    const ObservedZeros zeros(kReach, kWeight, counted);
    for (int n : {size, size - 7}) {
      SCOPED_TRACE(testing::Message() << n << " beads");
      double want = 0.0;
      for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
          if (counted[static_cast<std::size_t>(i)] && counted[static_cast<std::size_t>(j)]) {
            const node& b = chain.at(j);
            const double at[3] = {b.x, b.y, b.z};
            want += naive_pair(chain.at(i), at, kReach, kWeight);
          }
      EXPECT_NEAR(zeros.total(chain, n), want, 1e-9 * (1.0 + want));
      for (int index = 0; index < size; ++index) {
        const node& a = chain.at(index);
        const double to[3] = {a.x + static_cast<double>(rng() % 7) - 3.0, a.y + static_cast<double>(rng() % 7) - 3.0,
                              a.z + static_cast<double>(rng() % 7) - 3.0};
        const double from[3] = {a.x, a.y, a.z};
        double change = 0.0;
        if (index < n && counted[static_cast<std::size_t>(index)])
          for (int j = 0; j < n; ++j)
            if (j != index && counted[static_cast<std::size_t>(j)])
              change += naive_pair(chain.at(j), to, kReach, kWeight) - naive_pair(chain.at(j), from, kReach, kWeight);
        EXPECT_NEAR(zeros.change(chain, n, index, to[0], to[1], to[2]), change, 1e-9 * (1.0 + std::fabs(want)))
            << "bead " << index;
      }
    }
  }
}

}  // namespace
