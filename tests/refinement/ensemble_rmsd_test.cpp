// Tests of the ensemble summary: superposed RMSD of rotated, translated,
// mirrored and bent chains against numpy's Kabsch superposition (the numbers
// come from tests/refinement/ensemble_rmsd_reference.py), the summary's
// mean, least, largest and medoid, and the summary file's rows; the moved
// copy the superposition gives; where reflections are allowed, a mirror
// image superposes with RMSD 0, flagged.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "base/failure.h"
#include "refinement/ensemble_rmsd.h"
#include "refinement/ensemble_table.h"

namespace {

const Coordinates kBase = {{0, 0, 0}, {2, 1, 0}, {3, 3, 1}, {3, 5, 3}, {1, 6, 4}, {-1, 5, 6}, {-2, 3, 7}, {0, 2, 9}};
const Coordinates kBent = {{0, 0, 0}, {2, 1, 0}, {3, 3, 1}, {4, 5, 2}, {5, 6, 4}, {5, 8, 5}, {4, 10, 6}, {4, 12, 8}};
const Coordinates kShuffled = {{0, 0, 0}, {1, 2, 1}, {3, 3, 1},  {3, 5, 3},
                               {2, 7, 3}, {0, 7, 5}, {-2, 6, 6}, {-3, 4, 8}};

Coordinates mapped(const Coordinates& c, Point3 (*f)(const Point3&)) {
  Coordinates out;
  for (const Point3& p : c) out.push_back(f(p));
  return out;
}

// A proper rotation (about an oblique axis, by an angle that is no simple
// fraction of a turn) followed by a translation.
Point3 rotate_and_shift(const Point3& p) {
  const double axis_norm = std::sqrt(1.0 + 4.0 + 9.0);
  const double u[3] = {1 / axis_norm, -2 / axis_norm, 3 / axis_norm};
  const double angle = 2.1;
  const double c = std::cos(angle), s = std::sin(angle);
  const double dot = u[0] * p[0] + u[1] * p[1] + u[2] * p[2];
  const double cross[3] = {u[1] * p[2] - u[2] * p[1], u[2] * p[0] - u[0] * p[2], u[0] * p[1] - u[1] * p[0]};
  Point3 out;
  for (int k = 0; k < 3; ++k) out[k] = p[k] * c + cross[k] * s + u[k] * dot * (1 - c);
  return {out[0] + 1003.5, out[1] - 755.0, out[2] + 1117.25};
}
Point3 mirror_x(const Point3& p) { return {-p[0], p[1], p[2]}; }
Point3 far_form(const Point3& p) { return {100 + p[0], -50 + 2 * p[1], 7 - p[2]}; }
// Half a turn about z, a quarter turn about x: rotations whose quaternion
// has zero parts, where an eigen-solver meets exact ties.
Point3 half_turn_z(const Point3& p) { return {-p[0], -p[1], p[2] + 5}; }
Point3 quarter_turn_x(const Point3& p) { return {p[0], -p[2], p[1]}; }

TEST(SuperposedRmsd, RigidCopiesAreZeroWhateverTheirShape) {
  const Coordinates line = {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}};
  const Coordinates plane = {{0, 0, 0}, {4, 0, 0}, {4, 3, 0}, {0, 3, 0}, {2, 1, 0}};
  const Coordinates two = {{1, 2, 3}, {4, 6, 3}};
  const Coordinates one = {{5, 5, 5}};
  for (const Coordinates* c : {&kBase, &kBent, &line, &plane, &two, &one}) {
    for (auto f : {rotate_and_shift, half_turn_z, quarter_turn_x}) {
      EXPECT_NEAR(superposed_rmsd(*c, mapped(*c, f)), 0.0, 1e-9);
      EXPECT_NEAR(superposed_rmsd(mapped(*c, f), *c), 0.0, 1e-9);
    }
    EXPECT_NEAR(superposed_rmsd(*c, *c), 0.0, 1e-12);
  }
}

TEST(SuperposedOnto, RigidCopiesComeBackOntoTheChain) {
  // Every bead of a moved copy lands on the chain's bead (except a chain
  // whose shape leaves the rotation free about its line: there only the
  // centre and the distances to it are fixed).
  for (const Coordinates* c : {&kBase, &kBent, &kShuffled}) {
    for (auto f : {rotate_and_shift, half_turn_z, quarter_turn_x}) {
      const Coordinates back = superposed_onto(*c, mapped(*c, f));
      ASSERT_EQ(back.size(), c->size());
      for (std::size_t i = 0; i < c->size(); ++i) {
        for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR(back[i][k], (*c)[i][k], 1e-9) << i;
      }
    }
  }
  // A mirror image cannot be rotated onto the chain: its least RMSD remains.
  const Coordinates mirror = mapped(kBase, [](const Point3& p) { return Point3{-p[0], p[1], p[2]}; });
  const Coordinates moved = superposed_onto(kBase, mirror);
  double sum = 0.0;
  for (std::size_t i = 0; i < kBase.size(); ++i) {
    for (std::size_t k = 0; k < 3; ++k) sum += (moved[i][k] - kBase[i][k]) * (moved[i][k] - kBase[i][k]);
  }
  EXPECT_NEAR(std::sqrt(sum / kBase.size()), superposed_rmsd(kBase, mirror), 1e-9);
}

TEST(SuperposedRmsd, MatchesNumpyKabschWithTheReflectionCorrection) {
  struct Case {
    const char* name;
    Coordinates other;
    double expected;
  };
  const Case cases[] = {
      // A mirror image is not superposed onto its original: the reflection
      // correction keeps the rotation proper.
      {"mirror", mapped(kBase, mirror_x), 2.1384348717797432},
      {"bent", kBent, 2.3584966070957738},
      {"shuffled", kShuffled, 0.90401301267290135},
      {"far", mapped(kBase, far_form), 2.9011055064156572},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(superposed_rmsd(kBase, c.other), c.expected, 1e-12);
    // The same from either side, and after moving either chain rigidly.
    EXPECT_NEAR(superposed_rmsd(c.other, kBase), c.expected, 1e-12);
    EXPECT_NEAR(superposed_rmsd(mapped(kBase, rotate_and_shift), c.other), c.expected, 1e-9);
  }
}

TEST(SuperposedRmsd, FailsOnChainsOfDifferentLengths) {
  EXPECT_THROW(superposed_rmsd(kBase, Coordinates(kBent.begin(), kBent.end() - 1)), Failure);
  EXPECT_THROW(superposed_rmsd({}, {}), Failure);
}

Point3 mirror_then_move(const Point3& p) { return rotate_and_shift(mirror_x(p)); }

TEST(Superposition, MayReflectWhereAsked) {
  struct Case {
    const char* name;
    Coordinates other;
    bool mirrored;
    double expected;  // the RMSD allowing reflections
  };
  const Case cases[] = {
      {"the mirror image", mapped(kBase, mirror_x), true, 0.0},
      {"the mirror image, turned and moved", mapped(kBase, mirror_then_move), true, 0.0},
      {"a proper copy", mapped(kBase, rotate_and_shift), false, 0.0},
      // The better of the proper fit (2.358..., above) and that of its mirror image.
      {"bent", kBent, superposed_rmsd(kBase, mapped(kBent, mirror_x)) < 2.3584966070957738,
       std::min(2.3584966070957738, superposed_rmsd(kBase, mapped(kBent, mirror_x)))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Superposition fit = superpose(kBase, c.other, true);
    EXPECT_NEAR(fit.rmsd, c.expected, 1e-9);
    EXPECT_EQ(fit.mirrored, c.mirrored);
    // The moved chain lies where the RMSD says.
    const Coordinates moved = fit.apply(c.other);
    double sum = 0.0;
    for (std::size_t i = 0; i < kBase.size(); ++i)
      for (int k = 0; k < 3; ++k) sum += (moved[i][k] - kBase[i][k]) * (moved[i][k] - kBase[i][k]);
    EXPECT_NEAR(std::sqrt(sum / static_cast<double>(kBase.size())), c.expected, 1e-9);
    // Without reflections the motion is the proper one.
    EXPECT_FALSE(superpose(kBase, c.other, false).mirrored);
    EXPECT_EQ(superpose(kBase, c.other, false).rmsd, superposed_rmsd(kBase, c.other));
  }
}

TEST(EnsembleSummary, MirrorImagesAreOneModelWhereReflectionsAreAllowed) {
  // Three models of which the second is the mirror image of the others.
  const std::vector<Coordinates> models = {kBase, mapped(kBase, mirror_then_move), mapped(kBase, rotate_and_shift)};
  const EnsembleSummary s = summarize_ensemble(models, true);
  EXPECT_NEAR(s.largest, 0.0, 1e-9);
  EXPECT_TRUE(s.mirrored(1, 2));
  EXPECT_FALSE(s.mirrored(1, 3));
  EXPECT_TRUE(s.mirrored(2, 3));
  EXPECT_EQ(s.mirrored_pairs(), 2);
  const std::string table = ensemble_table_text(s);
  EXPECT_EQ(table.substr(0, table.find('\n')), "kind\tmodel_a\tmodel_b\trmsd\tmirrored");
  EXPECT_NE(table.find("pair\t1\t2\t0.000000\tyes\n"), std::string::npos) << table;
  EXPECT_NE(table.find("pair\t1\t3\t0.000000\tno\n"), std::string::npos) << table;
  EXPECT_NE(table.find("mean\tNA\tNA\t0.000000\tNA\n"), std::string::npos) << table;
  // Without reflections the mirror image stays apart.
  EXPECT_NEAR(summarize_ensemble(models).largest, 2.1384348717797432, 1e-9);
  EXPECT_TRUE(summarize_ensemble(models).pair_mirrored.empty());
}

// Models 1 to 4: base, bent, shuffled, far.
EnsembleSummary four_models() {
  return summarize_ensemble({kBase, kBent, kShuffled, mapped(kBase, far_form)});
}

TEST(EnsembleSummary, PairsMeanExtremesAndMedoidMatchNumpy) {
  const EnsembleSummary s = four_models();
  ASSERT_EQ(s.models, 4);
  const double pairs[] = {2.3584966070957738, 0.90401301267290135, 2.9011055064156572,
                          2.3115782668815319, 3.2424126545279082,  2.5581593878578985};
  ASSERT_EQ(s.pair_rmsd.size(), 6u);
  int k = 0;
  for (int i = 1; i <= 4; ++i) {
    for (int j = i + 1; j <= 4; ++j, ++k) {
      EXPECT_NEAR(s.pair_rmsd[static_cast<std::size_t>(k)], pairs[k], 1e-12);
      EXPECT_EQ(s.rmsd(i, j), s.pair_rmsd[static_cast<std::size_t>(k)]);
    }
  }
  EXPECT_NEAR(s.mean, 2.3792942392419452, 1e-12);
  const double means[] = {2.0545383753947775, 2.6374958428350714, 1.9245835558041104, 2.9005591829338209};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(s.mean_to_others[static_cast<std::size_t>(i)], means[i], 1e-12);
  EXPECT_EQ(s.least_a, 1);
  EXPECT_EQ(s.least_b, 3);
  EXPECT_EQ(s.largest_a, 2);
  EXPECT_EQ(s.largest_b, 4);
  EXPECT_EQ(s.least, s.rmsd(1, 3));
  EXPECT_EQ(s.largest, s.rmsd(2, 4));
  EXPECT_EQ(s.medoid, 3);
}

TEST(EnsembleSummary, TiesGoToTheLowerNumber) {
  // Three identical models: every pair gives the same value, so the first
  // pair is both least and largest and model 1 the medoid.
  const EnsembleSummary same = summarize_ensemble({kBent, kBent, kBent});
  EXPECT_EQ(same.medoid, 1);
  EXPECT_EQ(same.least_a, 1);
  EXPECT_EQ(same.least_b, 2);
  EXPECT_EQ(same.largest_a, 1);
  EXPECT_EQ(same.largest_b, 2);
  // Models 2 and 3 are copies: they tie as medoid, and 2 wins.
  const EnsembleSummary pair = summarize_ensemble({kBase, kBent, kBent});
  EXPECT_EQ(pair.medoid, 2);
  EXPECT_EQ(pair.least_a, 2);
  EXPECT_EQ(pair.least_b, 3);
  // Two models: both are as central; model 1 is the medoid.
  EXPECT_EQ(summarize_ensemble({kBent, kBase}).medoid, 1);
}

TEST(EnsembleSummary, NeedsTwoModelsOfOneLength) {
  EXPECT_THROW(summarize_ensemble({kBase}), Failure);
  EXPECT_THROW(summarize_ensemble({kBase, Coordinates(kBase.begin(), kBase.end() - 2)}), Failure);
}

TEST(EnsembleTable, RowsUnderOneHeader) {
  EnsembleSummary s;
  s.models = 3;
  s.pair_rmsd = {1.5, 2.25, 0.125};
  s.mean_to_others = {1.875, 0.8125, 1.1875};
  s.mean = 1.2916666666666667;
  s.least = 0.125;
  s.least_a = 2;
  s.least_b = 3;
  s.largest = 2.25;
  s.largest_a = 1;
  s.largest_b = 3;
  s.medoid = 2;
  EXPECT_EQ(ensemble_table_text(s),
            "kind\tmodel_a\tmodel_b\trmsd\n"
            "pair\t1\t2\t1.500000\n"
            "pair\t1\t3\t2.250000\n"
            "pair\t2\t3\t0.125000\n"
            "model\t1\tNA\t1.875000\n"
            "model\t2\tNA\t0.812500\n"
            "model\t3\tNA\t1.187500\n"
            "mean\tNA\tNA\t1.291667\n"
            "least\t2\t3\t0.125000\n"
            "largest\t1\t3\t2.250000\n"
            "medoid\t2\tNA\t0.812500\n");
}

}  // namespace
