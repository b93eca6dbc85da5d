// Tests of the resolution expansion (Simulation::expand_list): the segment
// arithmetic (beads per coarse bead, scale, length of the last segment), the
// fallback onto the straight line with its count and message, and the
// spacing rules kept by every bead drawn from the lattice candidates.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "refinement/expansion_fixture.h"

namespace {

using expansion_fixture::expand;
using expansion_fixture::expansion_message;
using expansion_fixture::fine_bead;
using expansion_fixture::make_model;
using expansion_fixture::Point;

// The square root of 8, the distance of two lattice points such as (0, 0, 0) and (2, 2, 0). It is
// compared with ==, which works because the square root of an exact 8 rounds to this very literal.
constexpr double kForbidden = 2.8284271247461903;
// The square root of 10. Between whole points the squared link can thus only be 4, 5, 6, 9 or 10:
// below 4 is too close, 7 is no sum of three squares, and 8 is forbidden.
constexpr double kLongestLink = 3.1622776601683795;

// The results are compared exactly, with == against kForbidden and with < against a segment's
// reach, so a change in the order of the sums could flip a borderline case through rounding.
double distance(const Point& a, const Point& b) {
  double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return std::sqrt((dx * dx + dy * dy) + dz * dz);
}

// Candidates are lattice points, so a bead that fails this test must come from the fallback. The
// reverse does not hold: a point on the straight line can be whole by chance.
bool whole(const Point& p) { return p.x == std::floor(p.x) && p.y == std::floor(p.y) && p.z == std::floor(p.z); }

// Four coarse beads three lattice units apart.
const std::vector<Point> kFourBeads = {{20, 20, 20}, {23, 20, 20}, {23, 23, 20}, {23, 23, 23}};

struct ArithmeticCase {
  const char* name;
  std::vector<Point> coarse;
  double res;
  int fine_bead_count;
  int b;           // fine beads per coarse bead, by hand
  double s;        // scale, by hand: b x 0.12 (a count run beyond b = 5: b x 0.12 x (5 / b)^0.4)
  int fine_size;   // beads of the expanded chain, by hand
  bool counts = false;  // expanded as a count run expands
};

TEST(ExpansionArithmetic, CoarseCopiesStandAtTheirFinePositionsAndTheLastSegmentFillsUp) {
  const ArithmeticCase cases[] = {
      // L of the last segment = fine - (4 - 2) x b - 1.
      {"0.25 Mb: b 2, last L 2", kFourBeads, 0.25, 7, 2, 0.24, 7},
      {"0.1 Mb: b 5, last L 5", kFourBeads, 0.1, 16, 5, 0.6, 16},
      {"0.1 Mb: last L 1 adds nothing", kFourBeads, 0.1, 12, 5, 0.6, 12},
      {"0.1 Mb: last L 2", kFourBeads, 0.1, 13, 5, 0.6, 13},
      {"0.1 Mb: last L 0, too few fine beads", kFourBeads, 0.1, 11, 5, 0.6, 12},
      {"0.25 Mb: last L 0", kFourBeads, 0.25, 5, 2, 0.24, 6},
      {"0.25 Mb: last L negative", kFourBeads, 0.25, 3, 2, 0.24, 6},
      {"0.01 Mb: b 50, last L 50", kFourBeads, 0.01, 151, 50, 6.0, 151},
      {"0.3 Mb: b truncated to 1, last L 4", kFourBeads, 0.3, 7, 1, 0.12, 7},
      {"0.4 Mb: b truncated to 1, last L 2", kFourBeads, 0.4, 5, 1, 0.12, 5},
      {"two coarse beads: the only segment is the last", {{20, 20, 20}, {23, 20, 20}}, 0.1, 9, 5, 0.6, 9},
      {"one coarse bead: only its copy", {{20, 21, 22}}, 0.1, 3, 5, 0.6, 1},
      // A count run spans a coarse link as a folded chain of b links does.
      {"counts, 0.01 Mb: 6 x 0.1^0.4", kFourBeads, 0.01, 151, 50, 2.3886430233209834, 151, true},
      {"counts, 0.02 Mb: 3 x 0.2^0.4", kFourBeads, 0.02, 76, 25, 1.5759166826422604, 76, true},
      {"counts, 0.1 Mb: as the pair potential's", kFourBeads, 0.1, 16, 5, 0.6, 16, true},
      {"counts, 0.25 Mb: as the pair potential's", kFourBeads, 0.25, 7, 2, 0.24, 7, true},
  };
  for (const ArithmeticCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto model = make_model(c.coarse, c.fine_bead_count, 0.12, 1, c.counts);
    // Whatever the fine chain held before is discarded.
    model->state.fine_chain.append_node(1, 2, 3);
    model->state.fine_chain.append_node(4, 5, 6);
    expand(*model, c.res);
    const int n = static_cast<int>(c.coarse.size());
    ASSERT_EQ(model->state.fine_chain.size, c.fine_size);
    for (int i = 1; i < n; ++i) {
      SCOPED_TRACE("coarse bead " + std::to_string(i));
      Point copy = fine_bead(*model, (i - 1) * c.b + 1);
      EXPECT_DOUBLE_EQ(copy.x, c.s * c.coarse[static_cast<std::size_t>(i - 1)].x);
      EXPECT_DOUBLE_EQ(copy.y, c.s * c.coarse[static_cast<std::size_t>(i - 1)].y);
      EXPECT_DOUBLE_EQ(copy.z, c.s * c.coarse[static_cast<std::size_t>(i - 1)].z);
    }
    Point last = fine_bead(*model, model->state.fine_chain.size);
    EXPECT_DOUBLE_EQ(last.x, c.s * c.coarse.back().x);
    EXPECT_DOUBLE_EQ(last.y, c.s * c.coarse.back().y);
    EXPECT_DOUBLE_EQ(last.z, c.s * c.coarse.back().z);
    // The coarse chain is only read.
    ASSERT_EQ(model->state.chain.size, n);
    for (int i = 0; i < n; ++i) EXPECT_EQ(model->state.chain.at(i).x, c.coarse[static_cast<std::size_t>(i)].x);
  }
}

// The message still names the requested 4 fine beads although the chain ends with a single one. At
// 0.25 Mb b is 2, so the scale is 2 x 0.12 = 0.24.
TEST(ExpansionArithmetic, OneCoarseBeadReportsNoFallback) {
  auto model = make_model({{7, 8, 9}}, 4, 0.12);
  EXPECT_EQ(expand(*model, 0.25), expansion_message(0, 4, "0.12"));
  ASSERT_EQ(model->state.fine_chain.size, 1);
  EXPECT_DOUBLE_EQ(fine_bead(*model, 1).x, 7 * 0.24);
}

// With two coarse beads the only segment is the last, so L is fine_bead_count - 1 and L - 1 beads
// are new. Each goes 1/r of the remaining way from its predecessor, r falling from L to 2, which
// gives equal steps: 6 + 1.2 / 5 = 6.24, then 6.24 + 0.96 / 4 = 6.48.
struct FallbackCase {
  const char* name;
  std::vector<Point> coarse;
  double res;
  double index;
  const char* index_text;
  int fine_bead_count;
  std::vector<Point> new_beads;  // expected, by hand, between the two copies
  bool draws;                    // false: no candidate at all, so nothing is drawn
};

TEST(ExpansionFallback, BeadsGoOnTheStraightLineWhenTheSegmentHasNoRoom) {
  const FallbackCase cases[] = {
      // s 0.6: copies (6, 6, 6) and (7.2, 6, 6), D = 1.2; r = 5, 4, 3, 2.
      {"D 1.2: every candidate too close to the next copy",
       {{10, 10, 10}, {12, 10, 10}}, 0.1, 0.12, "0.12", 6,
       {{6.24, 6, 6}, {6.48, 6, 6}, {6.72, 6, 6}, {6.96, 6, 6}}, true},
      // s 1: copies (10, 10, 10) and (12, 10, 10), D = 2 exactly; r = 3, 2.
      {"D exactly 2", {{10, 10, 10}, {12, 10, 10}}, 0.25, 0.5, "0.5", 4,
       {{10 + 2.0 / 3, 10, 10}, {11 + 1.0 / 3, 10, 10}}, true},
      // s 0.12: copies (0, 0, 0) and (0.12, 0.12, 0.12); no lattice point lies
      // strictly closer to the next copy than the start does; r = 4, 3, 2.
      {"empty candidate list", {{0, 0, 0}, {1, 1, 1}}, 0.3, 0.12, "0.12", 5,
       {{0.03, 0.03, 0.03}, {0.06, 0.06, 0.06}, {0.09, 0.09, 0.09}}, false},
  };
  for (const FallbackCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::uint64_t seed = 99;
    auto model = make_model(c.coarse, c.fine_bead_count, c.index, seed);
    // Every new bead of these cases is a fallback, so the hand-written list also gives the count
    // that the message must report.
    const int fallbacks = static_cast<int>(c.new_beads.size());
    EXPECT_EQ(expand(*model, c.res), expansion_message(fallbacks, c.fine_bead_count, c.index_text));
    ASSERT_EQ(model->state.fine_chain.size, c.fine_bead_count);
    for (int k = 0; k < fallbacks; ++k) {
      SCOPED_TRACE("new bead " + std::to_string(k + 1));
      Point got = fine_bead(*model, k + 2);
      EXPECT_NEAR(got.x, c.new_beads[static_cast<std::size_t>(k)].x, 1e-12);
      EXPECT_NEAR(got.y, c.new_beads[static_cast<std::size_t>(k)].y, 1e-12);
      EXPECT_NEAR(got.z, c.new_beads[static_cast<std::size_t>(k)].z, 1e-12);
    }

    // Draws: 10 per candidate before each fallback, none without candidates.
    const Point next = fine_bead(*model, model->state.fine_chain.size);
    const Point start = fine_bead(*model, 1);
    // The reach is measured once from the segment's first copy and stays the same for all its
    // beads, even as the predecessor moves closer to the next copy.
    const double reach = distance(start, next);
    std::uint64_t expected_draws = 0;
    for (int k = 0; k < fallbacks; ++k) {
      const Point from = fine_bead(*model, k + 1);
      std::uint64_t candidates = 0;
      // The search box is taken around the predecessor, with the cast cutting toward zero: for 6
      // it runs from 1 (1.84) to 10 (10.16). The max with 0 in the loops keeps out negative
      // coordinates.
      auto lo = [](double v) { return static_cast<long>((v - kLongestLink) - 1.0); };
      auto hi = [](double v) { return static_cast<long>((v + kLongestLink) + 1.0); };
      for (long x = std::max(0L, lo(from.x)); x <= hi(from.x); ++x)
        for (long y = std::max(0L, lo(from.y)); y <= hi(from.y); ++y)
          for (long z = std::max(0L, lo(from.z)); z <= hi(from.z); ++z) {
            Point p{static_cast<double>(x), static_cast<double>(y), static_cast<double>(z)};
            if (distance(p, next) < reach) ++candidates;
          }
      expected_draws += 10 * candidates;
    }
    // Ties the recount to the hand-written flag, so that a case meant to have candidates cannot
    // pass with an empty list, nor the other way round.
    EXPECT_EQ(expected_draws > 0, c.draws);
    // A second generator with the same seed skips the expected draws. If both then give the same
    // next number, the expansion used exactly that many, which the coordinates alone could not
    // show.
    Random reference(seed);
    reference.discard(expected_draws);
    EXPECT_EQ(model->state.rng.draw(), reference.draw()) << "the expansion made a different number of draws";
  }
}

struct SpacingCase {
  const char* name;
  std::vector<Point> coarse;
  double res;
  double index;
  // Must equal 0.5 / res cut to a whole number, since the test derives the fine bead count, the
  // scale and all positions from it.
  int b;
};

// A chain three units per step that keeps touching the faces x, y, z = 0.
const std::vector<Point> kCornerChain = {{0, 0, 0}, {3, 0, 0}, {3, 3, 0}, {0, 3, 0}, {0, 3, 3},
                                         {0, 0, 3}, {3, 0, 3}, {3, 3, 3}, {6, 3, 3}, {6, 0, 3}};

// The chain does not record how a bead was placed, so the test infers it: off the lattice means
// fallback, whole and on the line could be either, and whole but off the line must be a drawn
// candidate. Only the last kind is held to the spacing rules.
TEST(ExpansionSpacing, BeadsDrawnFromCandidatesKeepTheSpacingRules) {
  const std::vector<Point> grown = expansion_fixture::random_coarse_chain(40, 5);
  const SpacingCase cases[] = {
      {"corner chain, 0.1 Mb, index 0.5", kCornerChain, 0.1, 0.5, 5},
      {"corner chain, 0.25 Mb, index 1", kCornerChain, 0.25, 1.0, 2},
      {"corner chain, 0.01 Mb, index 0.12", kCornerChain, 0.01, 0.12, 50},
      {"grown chain, 0.25 Mb, index 0.5", grown, 0.25, 0.5, 2},
      {"grown chain, 0.1 Mb, index 0.3", grown, 0.1, 0.3, 5},
      {"grown chain, 0.01 Mb, index 0.12", grown, 0.01, 0.12, 50},
  };
  for (const SpacingCase& c : cases) {
    SCOPED_TRACE(c.name);
    const int n = static_cast<int>(c.coarse.size());
    // This count makes the last segment as long as the others: for 10 coarse beads and b 5 it is
    // 46, and L = 46 - 8 x 5 - 1 = 5. The divisor r below relies on it, as it uses b for every
    // segment.
    const int fine_count = (n - 1) * c.b + 1;
    auto model = make_model(c.coarse, fine_count, c.index, 17);
    const std::string message = expand(*model, c.res);
    ASSERT_EQ(model->state.fine_chain.size, fine_count);

    const double s = c.b * c.index;
    std::vector<Point> scaled;
    for (const Point& p : c.coarse) scaled.push_back({s * p.x, s * p.y, s * p.z});

    int from_candidates = 0, off_lattice_fallbacks = 0, ambiguous = 0;
    for (int i = 1; i < n; ++i) {
      const int first = (i - 1) * c.b + 1;  // position of the copy of coarse bead i
      const Point& next = scaled[static_cast<std::size_t>(i)];
      const double reach = distance(scaled[static_cast<std::size_t>(i - 1)], next);
      for (int count = 1; count < c.b; ++count) {
        const int position = first + count;
        SCOPED_TRACE("fine bead " + std::to_string(position));
        const Point p = fine_bead(*model, position);
        const Point from = fine_bead(*model, position - 1);
        const double r = c.b - count + 1;
        // Compared bit for bit below, so the operations must be done in the same order as in the
        // expansion: difference, division, then the predecessor's coordinate.
        const Point on_line{((next.x - from.x) / r) + from.x, ((next.y - from.y) / r) + from.y,
                            ((next.z - from.z) / r) + from.z};
        const bool fallback_shaped = p.x == on_line.x && p.y == on_line.y && p.z == on_line.z;
        if (!whole(p)) {
          EXPECT_TRUE(fallback_shaped) << "a bead off the lattice must lie on the line toward the next copy";
          ++off_lattice_fallbacks;
          continue;
        }
        if (fallback_shaped) {
          // Such a bead may be a drawn candidate or a fallback that landed on a lattice point. It
          // is not tested, and only widens the range allowed for the reported count.
          ++ambiguous;
          continue;
        }
        ++from_candidates;
        EXPECT_GE(p.x, 0.0);
        EXPECT_GE(p.y, 0.0);
        EXPECT_GE(p.z, 0.0);
        EXPECT_LT(distance(p, next), reach) << "a candidate lies closer to the next copy than the segment's start";
        // All scaled coarse beads count, including those whose copies come later in the chain, so
        // a new bead may not take the room of a copy still to be added.
        for (std::size_t m = 0; m < scaled.size(); ++m) {
          double d = distance(p, scaled[m]);
          EXPECT_TRUE(d >= 2.0 && d != kForbidden) << "scaled coarse bead " << m + 1 << " at " << d;
        }
        // Stops before the direct predecessor, which is tested as a link below because it has an
        // upper limit too.
        for (int earlier = 1; earlier < position - 1; ++earlier) {
          double d = distance(p, fine_bead(*model, earlier));
          EXPECT_TRUE(d >= 2.0 && d != kForbidden) << "fine bead " << earlier << " at " << d;
        }
        double link = distance(p, from);
        EXPECT_TRUE(link >= 2.0 && link != kForbidden && link <= kLongestLink) << "link of " << link;
      }
    }
    // Without this, a case in which every bead fell back would pass with none of the spacing rules
    // tested.
    EXPECT_GT(from_candidates, 0) << "the case never drew a candidate";
    // The message starts with the number of fallbacks, and stoi stops at the first character that
    // is no digit.
    const int reported = std::stoi(message);
    EXPECT_GE(reported, off_lattice_fallbacks);
    EXPECT_LE(reported, off_lattice_fallbacks + ambiguous);
  }
}

}  // namespace

namespace {

// The expansion as its rules state it, with nothing found faster: the whole
// candidate list built for every bead, every draw made, every bead tested.
std::vector<Point> expand_by_the_rules(const std::vector<Point>& coarse, int fine_count, double res, double index,
                                       Random& rng) {
  constexpr double kSpread = 3.1622776601683795;
  const int n = static_cast<int>(coarse.size());
  // Cut to a whole number: 0.03 Mb gives 16.67, so b is 16 and the scale 16 x 0.12 = 1.92.
  const int b = static_cast<int>(500000 / (res * 1000000));
  const double s = b * index;
  long long length = b;
  std::vector<Point> fine;
  // Takes an index from 0 while the main loop counts coarse beads from 1, so scaled(i - 1) is the
  // copy of bead i and scaled(i) the next one.
  auto scaled = [&](int m) {
    const Point& p = coarse[static_cast<std::size_t>(m)];
    return Point{s * p.x, s * p.y, s * p.z};
  };
  auto rejected = [](double d) { return d < 2.0 || d == kForbidden; };
  for (int i = 1; i <= n; ++i) {
    if (i == n) {
      fine.push_back(scaled(n - 1));
      break;
    }
    // The last segment takes whatever fine beads remain. For 30 coarse beads, b 16 and 465 fine
    // beads it is 465 - 28 x 16 - 1 = 16. A length of 1 or less adds no new bead.
    if (i == n - 1) length = fine_count + (1LL - i) * b - 1;
    const Point next = scaled(i), start = scaled(i - 1);
    const double reach = distance(start, next);
    fine.push_back(start);
    long long count = 0;
    for (long long j = (i - 1LL) * b + 1; j < (i - 1LL) * b + length; ++j) {
      ++count;
      const Point from = fine.back();
      std::vector<Point> list;
      auto lo = [](double c) { return static_cast<long>((c - kSpread) - 1.0); };
      auto hi = [](double c) { return static_cast<long>((c + kSpread) + 1.0); };
      // The nesting order is part of the rules: a draw picks by index, so another order of x, y
      // and z would give other points for the same random numbers.
      for (long x = lo(from.x); x <= hi(from.x); ++x)
        for (long y = lo(from.y); y <= hi(from.y); ++y)
          for (long z = lo(from.z); z <= hi(from.z); ++z) {
            if (x < 0 || y < 0 || z < 0) continue;
            const Point p{static_cast<double>(x), static_cast<double>(y), static_cast<double>(z)};
            // Strictly less, so the segment's own start is no candidate.
            if (distance(p, next) < reach) list.push_back(p);
          }
      bool placed = false;
      // Draws are made with replacement, up to 10 per candidate: 3 candidates allow 30 draws. An
      // empty list skips the loop without drawing, which keeps the generator in step.
      for (std::uint64_t attempt = 1; !list.empty(); ++attempt) {
        const Point p = list[rng.below(list.size())];
        bool bad = false;
        for (int m = 0; m < n && !bad; ++m) bad = rejected(distance(p, scaled(m)));
        // Leaves out the last bead, the predecessor, whose distance is tested as the link with its
        // upper limit.
        for (std::size_t f = 0; f + 1 < fine.size() && !bad; ++f) bad = rejected(distance(p, fine[f]));
        const double link = distance(p, fine.back());
        if (!bad) bad = rejected(link) || link > kSpread;
        if (!bad) {
          fine.push_back(p);
          placed = true;
          break;
        }
        // Tested after the attempt has failed, so the last permitted draw still counts.
        if (attempt == 10 * list.size()) break;
      }
      if (!placed) {
        // The steps left to the next copy, this one included: with length 16 the first new bead
        // gets 16 and the fifteenth gets 2, halfway. The point is added without any spacing test.
        const double r = static_cast<double>(length - count + 1);
        fine.push_back({((next.x - from.x) / r) + from.x, ((next.y - from.y) / r) + from.y,
                        ((next.z - from.z) / r) + from.z});
      }
    }
  }
  return fine;
}

TEST(ExpansionReference, EveryBeadAndDrawAsTheRulesGiveThem) {
  const std::vector<Point> grown = expansion_fixture::random_coarse_chain(30, 9);
  struct Case {
    const char* name;
    std::vector<Point> coarse;
    double res, index;
  } cases[] = {
      {"grown chain, 0.01 Mb (whole scale 6)", grown, 0.01, 0.12},
      {"grown chain, 0.03 Mb (scale 1.92)", grown, 0.03, 0.12},
      {"grown chain, 0.1 Mb (scale 0.6: every bead falls back)", grown, 0.1, 0.12},
      {"grown chain, 0.05 Mb, index 0.37", grown, 0.05, 0.37},
      {"corner chain, 0.02 Mb, index 0.2", kCornerChain, 0.02, 0.2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int n = static_cast<int>(c.coarse.size());
    const int b = static_cast<int>(500000 / (c.res * 1000000));
    const int fine_count = (n - 1) * b + 1;
    auto model = make_model(c.coarse, fine_count, c.index, 23);
    expand(*model, c.res);
    // Must have the model's seed, as both expansions have to draw the same sequence.
    Random rng(23);
    const std::vector<Point> want = expand_by_the_rules(c.coarse, fine_count, c.res, c.index, rng);
    ASSERT_EQ(model->state.fine_chain.size, static_cast<int>(want.size()));
    for (int k = 0; k < model->state.fine_chain.size; ++k) {
      const Point got = fine_bead(*model, k + 1);
      const Point& w = want[static_cast<std::size_t>(k)];
      // Exact equality, and the test stops at the first difference because each bead is placed
      // relative to the one before it.
      ASSERT_TRUE(got.x == w.x && got.y == w.y && got.z == w.z) << "fine bead " << k + 1;
    }
    EXPECT_EQ(model->state.rng.draw(), rng.draw()) << "a different number of draws";
  }
}

}  // namespace
