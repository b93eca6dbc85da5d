// The summary of an ensemble of models of one chromosome: the RMSD of every
// pair after the superposition (translation and proper rotation, or, where
// asked, one that may reflect) that makes it least, their mean, least and
// largest value, and the medoid model.
#pragma once

#include <array>
#include <vector>

using Point3 = std::array<double, 3>;
using Coordinates = std::vector<Point3>;

// Root mean square distance between the beads of `a` and `b` (the same bead
// count, at least one bead) once `b` is moved onto `a` by the translation
// and the rotation that bring it closest. The rotation is always proper (no
// mirror image), as the Kabsch method with its reflection correction gives;
// it comes from the largest eigenvalue of the quaternion form of the two
// chains' covariance, and the distance is then summed bead by bead, so that
// a rotated copy gives 0 up to the rounding of its coordinates.
double superposed_rmsd(const Coordinates& a, const Coordinates& b);

// `b` moved onto `a` by that same translation and rotation (the same bead
// count, at least one bead).
Coordinates superposed_onto(const Coordinates& a, const Coordinates& b);

// The motion that brings `b` closest to `a`: b_k goes to
// rotation (b_k - centre_b) + centre_a. With `allow_mirror` the motion may
// also reflect (contacts cannot tell a chain from its mirror image): the
// proper rotation as above, and the best one of b with its x coordinates
// negated, whichever leaves the smaller RMSD (the proper one on a tie).
struct Superposition {
  double rmsd = 0.0;
  bool mirrored = false;  // the motion reflects (rotation has determinant -1)
  double rotation[3][3] = {{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}};
  Point3 centre_a{}, centre_b{};

  // `b` moved onto `a`.
  Coordinates apply(const Coordinates& b) const;
};
Superposition superpose(const Coordinates& a, const Coordinates& b, bool allow_mirror);

// The RMSD of every pair of models and what follows from them. Models are
// numbered from 1 in every field.
struct EnsembleSummary {
  int models = 0;
  // RMSD of models i < j, in the order (1,2), (1,3), ..., (1,K), (2,3), ...
  std::vector<double> pair_rmsd;
  // Whether the superposition of a pair may reflect, and, in the order of
  // pair_rmsd, whether it did (empty when it may not).
  bool mirror_allowed = false;
  std::vector<char> pair_mirrored;
  // Each model's mean RMSD to the K - 1 others.
  std::vector<double> mean_to_others;
  double mean = 0.0;     // mean over all pairs
  double least = 0.0;    // least pair RMSD, of the first pair that has it
  int least_a = 0, least_b = 0;
  double largest = 0.0;  // largest pair RMSD, of the first pair that has it
  int largest_a = 0, largest_b = 0;
  int medoid = 0;        // the model of least mean RMSD to the others; ties to the lower number

  // RMSD of models i and j (1 <= i < j <= models), and whether its
  // superposition reflected.
  double rmsd(int i, int j) const;
  bool mirrored(int i, int j) const;
  int mirrored_pairs() const;
};

// Summarises K >= 2 models of the same bead count (fails otherwise), their
// superpositions reflecting where that brings a pair closer when
// `allow_mirror` is true.
EnsembleSummary summarize_ensemble(const std::vector<Coordinates>& models, bool allow_mirror = false);
