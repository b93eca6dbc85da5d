// Tests of the bead chain: addressing by position from 1, the exact message
// of every misuse, set_value, clear and the next/prev links.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "lattice/double_list.h"
#include "support/model_fixture.h"

namespace {

// Bead k (from 1) sits at (k, 10k, 100k), so every coordinate names its bead.
void fill(Double_list& list, int count) {
  // Appends to whatever the list already holds, so the coordinates match the positions only if the
  // list was empty. A count of 0 adds nothing, which the misuse cases use to get an empty list.
  for (int k = 1; k <= count; ++k) list.append_node(k, 10.0 * k, 100.0 * k);
}

TEST(DoubleList, PositionSelectsTheBeadAWalkFromTheHeadReaches) {
  struct Case {
    double position;
    int bead;
  };
  // A fractional position selects the next whole one, as a walk that steps on while its count is
  // below the position would: 2.5 ends at bead 3, and 0.5 and 1e-300 at bead 1.
  const Case cases[] = {{1.0, 1}, {2.0, 2}, {3.0, 3}, {2.5, 3}, {0.5, 1}, {1.5, 2}, {1e-300, 1}};
  Double_list list;
  fill(list, 3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    EXPECT_EQ(list.get_x_value(c.position), c.bead);
    EXPECT_EQ(list.get_y_value(c.position), 10.0 * c.bead);
    EXPECT_EQ(list.get_z_value(c.position), 100.0 * c.bead);
  }
}

// The x getter alone carries the "Fatal Error: " prefix, so it needs a text of its own; y and z
// share one.
constexpr const char* kEmptyX = "Fatal Error: Cannot get the value of node, list is empty!\n";
constexpr const char* kEmptyYZ = "Cannot get the value of node, list is empty!\n";
constexpr const char* kPosition = "Position of the list starting from 1. Invalid position number!\n";
constexpr const char* kBeyondGet = "This is beyond the number of node in the list! Cannot get value!\n";
constexpr const char* kEmptySet = "Cannot set the value of node, list is empty!\n";
constexpr const char* kBeyondSet = "This is beyond the number of node in the list! Cannot set value!\n";

TEST(DoubleList, EveryMisuseEndsWithItsExactMessage) {
  struct Case {
    const char* name;
    int beads;  // beads in the list
    // One of the lambdas captures nan, so a plain function pointer could not hold them all.
    std::function<void(Double_list&)> misuse;
    const char* message;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The getters report emptiness first, then a position that is not above 0 (NaN included), then
  // one past the end. With 3 beads, 3.5 counts as past the end because it would select bead 4.
  // set_value has only the first and last of these messages.
  const Case cases[] = {
      {"get_x on empty", 0, [](Double_list& l) { l.get_x_value(1.0); }, kEmptyX},
      {"get_y on empty", 0, [](Double_list& l) { l.get_y_value(1.0); }, kEmptyYZ},
      {"get_z on empty", 0, [](Double_list& l) { l.get_z_value(1.0); }, kEmptyYZ},
      // Emptiness is tested before the position.
      {"get_x at 0 on empty", 0, [](Double_list& l) { l.get_x_value(0.0); }, kEmptyX},
      {"get_z at -1 on empty", 0, [](Double_list& l) { l.get_z_value(-1.0); }, kEmptyYZ},
      {"get_x at 0", 3, [](Double_list& l) { l.get_x_value(0.0); }, kPosition},
      {"get_y at 0", 3, [](Double_list& l) { l.get_y_value(0.0); }, kPosition},
      {"get_z at -1", 3, [](Double_list& l) { l.get_z_value(-1.0); }, kPosition},
      {"get_x at NaN", 3, [nan](Double_list& l) { l.get_x_value(nan); }, kPosition},
      {"get_x at 3.5", 3, [](Double_list& l) { l.get_x_value(3.5); }, kBeyondGet},
      {"get_y at 4", 3, [](Double_list& l) { l.get_y_value(4.0); }, kBeyondGet},
      {"get_z at 4", 3, [](Double_list& l) { l.get_z_value(4.0); }, kBeyondGet},
      {"get_x at 2^31", 3, [](Double_list& l) { l.get_x_value(2147483648.0); }, kBeyondGet},
      {"get_y at infinity", 3, [](Double_list& l) { l.get_y_value(HUGE_VAL); }, kBeyondGet},
      {"set on empty", 0, [](Double_list& l) { l.set_value(1.0, 0, 0, 0); }, kEmptySet},
      {"set at 0 on empty", 0, [](Double_list& l) { l.set_value(0.0, 0, 0, 0); }, kEmptySet},
      {"set at 3.5", 3, [](Double_list& l) { l.set_value(3.5, 0, 0, 0); }, kBeyondSet},
      {"set at 4", 3, [](Double_list& l) { l.set_value(4.0, 0, 0, 0); }, kBeyondSet},
      {"set at infinity", 3, [](Double_list& l) { l.set_value(HUGE_VAL, 0, 0, 0); }, kBeyondSet},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Double_list list;
    fill(list, c.beads);
    // The whole output is compared, so a missing line end or an extra line fails as well.
    EXPECT_EQ(fixture::stdout_of_fatal([&] { c.misuse(list); }), c.message);
  }
}

TEST(DoubleList, SetValueOverwritesOnlyTheCoordinatesOfTheSelectedBead) {
  struct Case {
    double position;
    int bead;
  };
  // set_value has no position test: every position up to 1 selects bead 1.
  const Case cases[] = {{0.0, 1},  {-1.0, 1}, {-HUGE_VAL, 1}, {std::nan(""), 1},
                        {1.0, 1},  {2.0, 2},  {2.5, 3},       {3.0, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    Double_list list;
    fill(list, 3);
    // The node addresses are taken before the write, so the checks below can tell coordinates
    // overwritten in place from a node that was replaced or relinked.
    const node* before[3] = {list.head, list.head->next, list.head->next->next};
    // None of the three values occurs among the coordinates from fill, so a write to the wrong
    // bead, or none at all, cannot go unnoticed.
    list.set_value(c.position, -7.5, 0.25, 1e6);
    EXPECT_EQ(list.size, 3);
    ASSERT_EQ(list.head, before[0]);
    ASSERT_EQ(list.head->next, before[1]);
    ASSERT_EQ(list.head->next->next, before[2]);
    for (int k = 1; k <= 3; ++k) {
      const double p = k;
      if (k == c.bead) {
        EXPECT_EQ(list.get_x_value(p), -7.5);
        EXPECT_EQ(list.get_y_value(p), 0.25);
        EXPECT_EQ(list.get_z_value(p), 1e6);
      } else {
        EXPECT_EQ(list.get_x_value(p), k);
        EXPECT_EQ(list.get_y_value(p), 10.0 * k);
        EXPECT_EQ(list.get_z_value(p), 100.0 * k);
      }
    }
  }
}

TEST(DoubleList, LinksFollowTheChainOrderInBothDirections) {
  Double_list list;
  list.append_node(1, 2, 3);
  ASSERT_NE(list.head, nullptr);
  EXPECT_EQ(list.size, 1);
  EXPECT_EQ(list.head->next, nullptr);
  EXPECT_EQ(list.head->prev, nullptr);

  // Enough beads to need more than one block of storage: earlier nodes must
  // stay where they are while the chain grows.
  const int count = 10000;
  const node* first = list.head;
  // Starts at 2 because the bead (1, 2, 3) appended above already fits the pattern (k, 2k, 3k).
  for (int k = 2; k <= count; ++k) list.append_node(k, 2.0 * k, 3.0 * k);
  EXPECT_EQ(list.head, first);
  EXPECT_EQ(list.size, count);
  int seen = 0;
  // Trails the walk by one node; it starts null because the head has no predecessor.
  const node* prev = nullptr;
  for (const node* n = list.head; n != nullptr; n = n->next) {
    ++seen;
    ASSERT_EQ(n->prev, prev) << "bead " << seen;
    ASSERT_EQ(n->x, seen);
    ASSERT_EQ(n->y, 2.0 * seen);
    ASSERT_EQ(n->z, 3.0 * seen);
    prev = n;
  }
  // The loop also ends quietly at a next pointer that is null too early; only this count shows
  // that.
  EXPECT_EQ(seen, count);
  // Lookup by position is checked apart from the links, at both ends and around multiples of 4096.
  for (int k : {1, 4095, 4096, 4097, 8192, count}) {
    SCOPED_TRACE(k);
    EXPECT_EQ(list.get_x_value(k), k);
    EXPECT_EQ(list.get_z_value(k), 3.0 * k);
  }
  // set_value writes the node the links lead to.
  list.set_value(5000, -1, -2, -3);
  const node* n = list.head;
  // The walk begins on bead 1, so 4999 steps reach bead 5000.
  for (int k = 1; k < 5000; ++k) n = n->next;
  EXPECT_EQ(n->x, -1);
  EXPECT_EQ(n->z, -3);
}

TEST(DoubleList, ClearEmptiesTheListAndAppendingStartsAgainAtPositionOne) {
  Double_list list;
  fill(list, 5);
  list.clear();
  EXPECT_EQ(list.size, 0);
  EXPECT_EQ(list.head, nullptr);
  // The emptiness message, not the one for a position past the end, shows that the cleared list
  // counts as empty again.
  EXPECT_EQ(fixture::stdout_of_fatal([&] { list.get_x_value(1.0); }), kEmptyX);
  EXPECT_EQ(fixture::stdout_of_fatal([&] { list.get_y_value(1.0); }), kEmptyYZ);
  EXPECT_EQ(fixture::stdout_of_fatal([&] { list.set_value(1.0, 0, 0, 0); }), kEmptySet);
  list.clear();  // clearing an empty list is harmless
  EXPECT_EQ(list.size, 0);

  // These coordinates differ from those the first two beads had before the clear, so a stale value
  // would show.
  list.append_node(7, 8, 9);
  list.append_node(4, 5, 6);
  EXPECT_EQ(list.size, 2);
  EXPECT_EQ(list.head->prev, nullptr);
  EXPECT_EQ(list.head->next->prev, list.head);
  EXPECT_EQ(list.head->next->next, nullptr);
  EXPECT_EQ(list.get_x_value(1.0), 7);
  EXPECT_EQ(list.get_z_value(2.0), 6);
  // Position 3 was valid among the five beads before the clear; with two beads it is past the end.
  EXPECT_EQ(fixture::stdout_of_fatal([&] { list.get_x_value(3.0); }), kBeyondGet);
}

}  // namespace

namespace {

TEST(DoubleList, OnLatticeMeansEveryCoordinateIsAWholeNumber) {
  const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
  // From 2^52 on, neighbouring doubles are at least 1 apart, so all are whole; 4503599627370495.5
  // is 2^52 - 0.5, the last double with a fraction. Infinities count as whole, NaN does not.
  struct Case {
    double v;
    bool whole;
  } const cases[] = {{0.0, true},  {-0.0, true},   {3.0, true},     {-7.0, true},      {2.5, false},
                     {-0.5, false}, {1e-300, false}, {0x1p52, true}, {0x1p52 + 1, true}, {4503599627370495.5, false},
                     {1e300, true}, {inf, true},     {-inf, true},   {nan, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.v);
    EXPECT_EQ(Double_list::on_lattice(c.v, 1.0, 2.0), c.whole);
    EXPECT_EQ(Double_list::on_lattice(1.0, 2.0, c.v), c.whole);
    // Checks the answer against a second rule: trunc leaves whole numbers and infinities
    // unchanged, and NaN never equals itself. This is also the one call that puts the tested value
    // in the middle coordinate.
    EXPECT_EQ(Double_list::on_lattice(c.v, c.v, c.v), c.v == std::trunc(c.v));
  }
}

}  // namespace
