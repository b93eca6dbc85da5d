// Superposed RMSD of two chains and the summary of an ensemble (see
// ensemble_rmsd.h). The rotation is the quaternion of largest eigenvalue of
// the 4 x 4 symmetric form of the covariance (Horn's method), found by
// Jacobi rotations; every sum is in double precision.
#include "refinement/ensemble_rmsd.h"

#include <cmath>
#include <cstddef>

#include "base/failure.h"

namespace {

using Matrix4 = std::array<std::array<double, 4>, 4>;

// The mean position of the beads. An empty chain would divide by 0, so superposed_rmsd rejects it
// before calling.
Point3 centroid(const Coordinates& c) {
  Point3 sum{0.0, 0.0, 0.0};
  for (const Point3& p : c) {
    sum[0] += p[0];
    sum[1] += p[1];
    sum[2] += p[2];
  }
  const double n = static_cast<double>(c.size());
  return {sum[0] / n, sum[1] / n, sum[2] / n};
}

// Eigenvector of the largest eigenvalue of the symmetric matrix `m`, by
// cyclic Jacobi rotations until the off-diagonal part vanishes (a 4 x 4
// matrix needs a handful of sweeps).
std::array<double, 4> leading_eigenvector(Matrix4 m) {
  Matrix4 v{};
  for (int i = 0; i < 4; ++i) v[i][i] = 1.0;
  for (int sweep = 0; sweep < 64; ++sweep) {
    double off = 0.0;
    double scale = 0.0;
    for (int p = 0; p < 4; ++p) {
      scale += m[p][p] * m[p][p];
      for (int q = p + 1; q < 4; ++q) off += m[p][q] * m[p][q];
    }
    // Both sums are of squares, so 1e-36 stands for a ratio of 1e-18 in magnitude, below what
    // doubles resolve. The sweep limit ends the loop in any case.
    if (off == 0.0 || off <= 1e-36 * scale) break;
    for (int p = 0; p < 4; ++p) {
      for (int q = p + 1; q < 4; ++q) {
        // An entry already 0 needs no rotation and would divide by 0 in theta.
        if (m[p][q] == 0.0) continue;
        // The rotation in the (p, q) plane that zeroes m[p][q].
        const double theta = (m[q][q] - m[p][p]) / (2.0 * m[p][q]);
        // The smaller root of t^2 + 2 theta t - 1 = 0, so the angle never exceeds 45 degrees.
        // Equal diagonal entries 2 with m[p][q] = 1 give theta 0, t 1 and c = s = 0.707, and the
        // diagonal becomes 1 and 3. Theta 0 must count as positive here: a sign of 0 would give no
        // rotation.
        const double t = (theta >= 0.0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
        const double c = 1.0 / std::sqrt(t * t + 1.0);
        const double s = t * c;
        // Columns first, then rows on the result: only both together keep the matrix symmetric and
        // its eigenvalues unchanged.
        for (int k = 0; k < 4; ++k) {
          const double mkp = m[k][p];
          const double mkq = m[k][q];
          m[k][p] = c * mkp - s * mkq;
          m[k][q] = s * mkp + c * mkq;
        }
        for (int k = 0; k < 4; ++k) {
          const double mpk = m[p][k];
          const double mqk = m[q][k];
          m[p][k] = c * mpk - s * mqk;
          m[q][k] = s * mpk + c * mqk;
        }
        // Gathers the rotations, so that column i of v ends as the unit eigenvector belonging to
        // m[i][i].
        for (int k = 0; k < 4; ++k) {
          const double vkp = v[k][p];
          const double vkq = v[k][q];
          v[k][p] = c * vkp - s * vkq;
          v[k][q] = s * vkp + c * vkq;
        }
      }
    }
  }
  // The eigenvalues stand on the diagonal in no set order, so the largest is searched for.
  int best = 0;
  for (int i = 1; i < 4; ++i) {
    if (m[i][i] > m[best][best]) best = i;
  }
  return {v[0][best], v[1][best], v[2][best], v[3][best]};
}

}  // namespace

namespace {

// The proper superposition of `b` onto `a`, `b`'s x coordinates negated
// first when `mirror` is true.
Superposition proper_superposition(const Coordinates& a, const Coordinates& b, bool mirror) {
  if (a.size() != b.size() || a.empty()) fail("The models of an ensemble must have the same, positive bead count\n");
  const double sign = mirror ? -1.0 : 1.0;
  const Point3 ca = centroid(a);
  const Point3 cb = centroid(b);
  // s[x][y] = sum over beads of b_x a_y, both centred: the rotation sought
  // takes b onto a.
  double s[3][3] = {};
  for (std::size_t i = 0; i < a.size(); ++i) {
    const double bx[3] = {sign * (b[i][0] - cb[0]), b[i][1] - cb[1], b[i][2] - cb[2]};
    const double ax[3] = {a[i][0] - ca[0], a[i][1] - ca[1], a[i][2] - ca[2]};
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) s[r][c] += bx[r] * ax[c];
    }
  }
  const double sxx = s[0][0], sxy = s[0][1], sxz = s[0][2];
  const double syx = s[1][0], syy = s[1][1], syz = s[1][2];
  const double szx = s[2][0], szy = s[2][1], szz = s[2][2];
  const Matrix4 n = {{{sxx + syy + szz, syz - szy, szx - sxz, sxy - syx},
                      {syz - szy, sxx - syy - szz, sxy + syx, szx + sxz},
                      {szx - sxz, sxy + syx, -sxx + syy - szz, syz + szy},
                      {sxy - syx, szx + sxz, syz + szy, -sxx - syy + szz}}};
  const std::array<double, 4> q = leading_eigenvector(n);
  const double q0 = q[0], q1 = q[1], q2 = q[2], q3 = q[3];
  const double r[3][3] = {{q0 * q0 + q1 * q1 - q2 * q2 - q3 * q3, 2 * (q1 * q2 - q0 * q3), 2 * (q1 * q3 + q0 * q2)},
                          {2 * (q2 * q1 + q0 * q3), q0 * q0 - q1 * q1 + q2 * q2 - q3 * q3, 2 * (q2 * q3 - q0 * q1)},
                          {2 * (q3 * q1 - q0 * q2), 2 * (q3 * q2 + q0 * q1), q0 * q0 - q1 * q1 - q2 * q2 + q3 * q3}};
  double sum = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const double bx[3] = {sign * (b[i][0] - cb[0]), b[i][1] - cb[1], b[i][2] - cb[2]};
    for (int k = 0; k < 3; ++k) {
      const double d = r[k][0] * bx[0] + r[k][1] * bx[1] + r[k][2] * bx[2] - (a[i][k] - ca[k]);
      sum += d * d;
    }
  }
  Superposition out;
  out.rmsd = std::sqrt(sum / static_cast<double>(a.size()));
  out.mirrored = mirror;
  for (int k = 0; k < 3; ++k) {
    // The reflection folded into the first column.
    out.rotation[k][0] = sign * r[k][0];
    out.rotation[k][1] = r[k][1];
    out.rotation[k][2] = r[k][2];
  }
  out.centre_a = ca;
  out.centre_b = cb;
  return out;
}

}  // namespace

double superposed_rmsd(const Coordinates& a, const Coordinates& b) { return proper_superposition(a, b, false).rmsd; }

Coordinates superposed_onto(const Coordinates& a, const Coordinates& b) {
  return proper_superposition(a, b, false).apply(b);
}

Superposition superpose(const Coordinates& a, const Coordinates& b, bool allow_mirror) {
  Superposition proper = proper_superposition(a, b, false);
  if (!allow_mirror) return proper;
  Superposition mirrored = proper_superposition(a, b, true);
  return mirrored.rmsd < proper.rmsd ? mirrored : proper;
}

Coordinates Superposition::apply(const Coordinates& b) const {
  Coordinates out(b.size());
  for (std::size_t i = 0; i < b.size(); ++i) {
    const double d[3] = {b[i][0] - centre_b[0], b[i][1] - centre_b[1], b[i][2] - centre_b[2]};
    for (int k = 0; k < 3; ++k)
      out[i][static_cast<std::size_t>(k)] =
          rotation[k][0] * d[0] + rotation[k][1] * d[1] + rotation[k][2] * d[2] + centre_a[static_cast<std::size_t>(k)];
  }
  return out;
}

// Requires 1 <= i < j <= models; other arguments index a wrong entry or none.
double EnsembleSummary::rmsd(int i, int j) const {
  // Pairs of first model i come after those of models 1 .. i-1.
  const std::size_t k = static_cast<std::size_t>(models);
  // With 4 models, pair (2, 3) has 1 x (8 - 2) / 2 = 3 pairs before it, (1, 2) to (1, 4), and so
  // is entry 3. The product is always even.
  const std::size_t before = static_cast<std::size_t>(i - 1) * (2 * k - static_cast<std::size_t>(i)) / 2;
  return pair_rmsd[before + static_cast<std::size_t>(j - i - 1)];
}

bool EnsembleSummary::mirrored(int i, int j) const {
  if (pair_mirrored.empty()) return false;
  const std::size_t k = static_cast<std::size_t>(models);
  const std::size_t before = static_cast<std::size_t>(i - 1) * (2 * k - static_cast<std::size_t>(i)) / 2;
  return pair_mirrored[before + static_cast<std::size_t>(j - i - 1)] != 0;
}

int EnsembleSummary::mirrored_pairs() const {
  int n = 0;
  for (char m : pair_mirrored) n += m != 0;
  return n;
}

EnsembleSummary summarize_ensemble(const std::vector<Coordinates>& models, bool allow_mirror) {
  if (models.size() < 2) fail("An ensemble summary needs at least two models\n");
  EnsembleSummary summary;
  summary.models = static_cast<int>(models.size());
  summary.mirror_allowed = allow_mirror;
  const int k = summary.models;
  summary.mean_to_others.assign(models.size(), 0.0);
  double total = 0.0;
  for (int i = 1; i <= k; ++i) {
    for (int j = i + 1; j <= k; ++j) {
      const Superposition fit =
          superpose(models[static_cast<std::size_t>(i - 1)], models[static_cast<std::size_t>(j - 1)], allow_mirror);
      const double value = fit.rmsd;
      summary.pair_rmsd.push_back(value);
      if (allow_mirror) summary.pair_mirrored.push_back(fit.mirrored ? 1 : 0);
      summary.mean_to_others[static_cast<std::size_t>(i - 1)] += value;
      summary.mean_to_others[static_cast<std::size_t>(j - 1)] += value;
      total += value;
      if (summary.least_a == 0 || value < summary.least) {
        summary.least = value;
        summary.least_a = i;
        summary.least_b = j;
      }
      if (summary.largest_a == 0 || value > summary.largest) {
        summary.largest = value;
        summary.largest_a = i;
        summary.largest_b = j;
      }
    }
  }
  summary.mean = total / static_cast<double>(summary.pair_rmsd.size());
  summary.medoid = 1;
  for (int i = 1; i <= k; ++i) {
    double& mean = summary.mean_to_others[static_cast<std::size_t>(i - 1)];
    mean /= static_cast<double>(k - 1);
    if (mean < summary.mean_to_others[static_cast<std::size_t>(summary.medoid - 1)]) summary.medoid = i;
  }
  return summary;
}
