// Tests of the kept pair-potential field: every slot of every bead against a
// brute-force sum over the other beads, on a crowded lattice chain (pairs at
// 16 and past it, beads sharing a point), before and after many moves.
#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <vector>

#include "restraints/potential_field.h"
#include "support/model_fixture.h"

namespace {

using fixture::Bead;

// The cost of bead `index` moved by (sx, sy, sz), summed over every other bead.
fixture::Reference reference_at(const std::vector<Bead>& beads, int index, int sx, int sy, int sz, double delta0) {
  const Bead& own = beads[static_cast<std::size_t>(index)];
  const Bead p{own[0] + sx, own[1] + sy, own[2] + sz};
  fixture::Reference ref;
  for (int k = 0; k < static_cast<int>(beads.size()); ++k) {
    if (k == index) continue;
    const double d = fixture::plain_distance(p, beads[static_cast<std::size_t>(k)]);
    ref.value += fixture::plain_potential(d, delta0);
    ref.scale += fixture::plain_potential_scale(d, delta0);
  }
  return ref;
}

void expect_field_matches(const PotentialField& field, const Double_list& list, double delta0) {
  const std::vector<Bead> beads = fixture::beads_of(list);
  for (int i = 0; i < list.size; ++i)
    for (int slot = 0; slot < PotentialField::kSlots; ++slot) {
      const auto ref = reference_at(beads, i, slot / 9 - 1, slot / 3 % 3 - 1, slot % 3 - 1, delta0);
      ASSERT_TRUE(fixture::matches(ref, field.cost(i, slot), 1e-12)) << "bead " << i << " slot " << slot;
    }
}

TEST(PotentialField, EverySlotEqualsTheSumOverTheOtherBeadsThroughManyMoves) {
  for (double delta0 : {8.0, 2.5}) {
    SCOPED_TRACE(delta0);
    std::mt19937 gen(11);
    std::uniform_int_distribution<int> coord(0, 24), step(-1, 1);
    Double_list list;
    for (int i = 0; i < 70; ++i) list.append_node(coord(gen), coord(gen), coord(gen));
    // Pairs at exactly 16 and just past it, and two beads on one point.
    list.append_node(30, 30, 30);
    list.append_node(46, 30, 30);
    list.append_node(30, 46, 31);
    list.append_node(12, 12, 12);
    list.append_node(12, 12, 12);
    const PairPotential potential(delta0);
    PotentialField field(potential);
    field.build(list);
    expect_field_matches(field, list, delta0);

    std::uniform_int_distribution<int> pick(0, list.size - 1);
    for (int move = 1; move <= 600; ++move) {
      const int i = pick(gen);
      const node from = list.at(i);
      double x = from.x + step(gen), y = from.y + step(gen), z = from.z + step(gen);
      if (move % 40 == 0) {  // now and then straight onto another bead's point
        const node& other = list.at(pick(gen));
        x = other.x, y = other.y, z = other.z;
      }
      list.move_bead(i, x, y, z);
      field.bead_moved(list, i, from.x, from.y, from.z);
      if (move % 150 == 0) expect_field_matches(field, list, delta0);
    }
  }
}

TEST(PotentialField, ABeadAloneCostsNothingAndAPointSharedIsNotANumber) {
  Double_list list;
  list.append_node(0, 0, 0);
  list.append_node(40, 0, 0);
  list.append_node(41, 0, 0);
  PotentialField field{PairPotential(8.0)};
  field.build(list);
  for (int slot = 0; slot < PotentialField::kSlots; ++slot) EXPECT_EQ(field.cost(0, slot), 0.0);
  // Bead 2 moved by -1 on x stands on bead 1's point: slot 4 (-1, 0, 0).
  EXPECT_TRUE(std::isnan(field.cost(2, 4)));
  EXPECT_FALSE(std::isnan(field.cost(2, PotentialField::kOwnPlace)));
}

TEST(PotentialField, HoldsThePotentialOnlyWhenItsSumsCannotOverflow) {
  EXPECT_TRUE(PotentialField::holds(PairPotential(8.0)));
  EXPECT_TRUE(PotentialField::holds(PairPotential(0.0)));
  EXPECT_TRUE(PotentialField::holds(PairPotential(1000.0)));
  EXPECT_FALSE(PotentialField::holds(PairPotential(1e6)));  // about 3e24 at a squared distance of 1
  EXPECT_FALSE(PotentialField::holds(PairPotential(std::numeric_limits<double>::infinity())));
  EXPECT_FALSE(PotentialField::holds(PairPotential(std::numeric_limits<double>::quiet_NaN())));
}

TEST(PotentialField, HoldsNoWellTooShallowForItsUnit) {
  // The well is 10 delta0^2 deep; the unit is 2^-40 = 9.1e-13. At 1e-6 the
  // well spans 11 units (the smallest -delta0 a run takes), at 5e-7 under 3,
  // at 3e-7 under 1: every term would be cut to 0 and every move look free.
  EXPECT_TRUE(PotentialField::holds(PairPotential(1e-6)));
  EXPECT_FALSE(PotentialField::holds(PairPotential(5e-7)));
  EXPECT_FALSE(PotentialField::holds(PairPotential(3e-7)));
  EXPECT_FALSE(PotentialField::holds(PairPotential(1e-10)));
}

}  // namespace
