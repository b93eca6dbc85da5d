// The restraint cost (see restraint_cost.h) and Simulation::calculate_cost2.
#include "restraints/restraint_cost.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "restraints/pair_weights.h"

namespace {

constexpr double kThird = 0.3333333333333333;
// 65536 entries cover the squared distances 0 to 65535, that is distances just short of 256;
// anything beyond is computed.
constexpr int kTabulated = 1 << 16;  // whole squared distances with a table entry

inline double squared_distance(const node& a, double x, double y, double z) {
  double dx = a.x - x, dy = a.y - y, dz = a.z - z;
  return (dx * dx + dy * dy) + dz * dz;
}

}  // namespace

RestraintCost::RestraintCost(const Matrix& contacts, const Matrix& delta, const RestraintSettings& settings)
    : s_(settings), n_(static_cast<int>(contacts.size())) {
  // The distance that a delta equal to theta1 stands for, by the same inverse cube root as the
  // near targets below: theta1 = 0.125 gives 2 * delta0.
  far_distance_ = s_.delta0 / std::pow(s_.theta1, kThird);
  std::size_t n = static_cast<std::size_t>(n_);
  // The diagonal keeps mask 0, so a bead paired with itself belongs to no class and adds nothing.
  classes_.assign(n * n, 0);
  near_target_.assign(n * n, 0.0);
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = i + 1; j < n; ++j) {
      // Only the entries above the diagonal are read. The mask is mirrored so that change() finds
      // all pairs of a bead in one contiguous row, whichever index is the smaller.
      unsigned classes = pair_classes(contacts[i][j], delta[i][j], s_.theta1);
      classes_[i * n + j] = classes_[j * n + i] = static_cast<unsigned char>(classes);
      if (classes & pair_class::kNear) {
        near_target_[i * n + j] = near_target_[j * n + i] = s_.delta0 / std::pow(delta[i][j], kThird);
      }
    }
  contact_table_.resize(kTabulated);
  far_table_.resize(kTabulated);
  // These expressions must stay the same, operation for operation, as those in contact_term() and
  // far_term(). Otherwise a pair's cost would depend on whether it came from the table or was
  // computed, and changes summed over moves would drift from total().
  for (int d2 = 0; d2 < kTabulated; ++d2) {
    double d = std::sqrt(static_cast<double>(d2));
    contact_table_[static_cast<std::size_t>(d2)] = (d - s_.delta0) * (d - s_.delta0) / (s_.delta0 * s_.delta0);
    far_table_[static_cast<std::size_t>(d2)] =
        (1.0 - 1.0 / (std::exp((far_distance_ - s_.rho) - d) / s_.phi + 1.0)) * s_.tau;
  }
}

double RestraintCost::contact_term(double d2) const {
  // The range test comes first because converting a double too large for an int is undefined. The
  // round trip then checks wholeness: 5.0 reads entry 5, while 5.5 becomes 5, differs and is
  // computed below.
  if (d2 < kTabulated && static_cast<double>(static_cast<int>(d2)) == d2) return contact_table_[static_cast<std::size_t>(d2)];
  double d = std::sqrt(d2);
  return (d - s_.delta0) * (d - s_.delta0) / (s_.delta0 * s_.delta0);
}

// Zero at the target and, for a positive mu1, rising towards beta on both sides of it: 2 away from
// the target with mu1 = 4 gives (1 - 1/e) * beta, about 0.63 * beta.
double RestraintCost::near_term(double d2, double target) const {
  double d = std::sqrt(d2);
  return (1.0 - std::exp((-(d - target) * (d - target)) / s_.mu1)) * s_.beta;
}

// A penalty for being too close: for a positive phi it nears 0 at large distances and tau at small
// ones. With phi = 1 it is tau / 2 at far_distance_ - rho.
double RestraintCost::far_term(double d2) const {
  if (d2 < kTabulated && static_cast<double>(static_cast<int>(d2)) == d2) return far_table_[static_cast<std::size_t>(d2)];
  double d = std::sqrt(d2);
  return (1.0 - 1.0 / (std::exp((far_distance_ - s_.rho) - d) / s_.phi + 1.0)) * s_.tau;
}

// `pair` is the flat index i * n_ + j. A pair may carry several classes, whose terms add up; one
// without a class costs 0.
double RestraintCost::pair_term(std::size_t pair, double d2) const {
  unsigned classes = classes_[pair];
  if (classes == pair_class::kFar) return far_term(d2);
  double term = 0.0;
  if (classes & pair_class::kContact) term += contact_term(d2);
  if (classes & pair_class::kNear) term += near_term(d2, near_target_[pair]);
  if (classes & pair_class::kFar) term += far_term(d2);
  return term;
}

double RestraintCost::total(const Double_list& chain, int n) const {
  double contact = 0.0, near = 0.0, far = 0.0;
  const std::size_t stride = static_cast<std::size_t>(n_);
  const std::size_t beads = static_cast<std::size_t>(std::max(n, 0));
  // Each row's terms are worked out first and then added to the running sums
  // in their order: the sums stay in registers instead of going to memory
  // and back around every call of a term.
  std::vector<double> row_terms(3 * beads);
  double* contact_terms = row_terms.data();
  double* near_terms = contact_terms + beads;
  double* far_terms = near_terms + beads;
  // On the lattice the squared distances are whole: a far pair is one table read.
  const bool lattice = chain.all_on_lattice();
  const double* far_table = far_table_.data();
  for (int i = 0; i < n; ++i) {
    const node& a = chain.at(i);
    const unsigned char* classes = classes_.data() + static_cast<std::size_t>(i) * stride;
    std::size_t contacts = 0, nears = 0, fars = 0;
    for (int j = i + 1; j < n; ++j) {
      const double d2 = squared_distance(chain.at(j), a.x, a.y, a.z);
      const unsigned c = classes[j];
      if (lattice && c == pair_class::kFar && d2 < kTabulated) {
        far_terms[fars++] = far_table[static_cast<int>(d2)];
        continue;
      }
      const std::size_t pair = static_cast<std::size_t>(i) * stride + static_cast<std::size_t>(j);
      if (c & pair_class::kContact) contact_terms[contacts++] = contact_term(d2);
      if (c & pair_class::kNear) near_terms[nears++] = near_term(d2, near_target_[pair]);
      if (c & pair_class::kFar) far_terms[fars++] = far_term(d2);
    }
    for (std::size_t k = 0; k < contacts; ++k) contact += contact_terms[k];
    for (std::size_t k = 0; k < nears; ++k) near += near_terms[k];
    for (std::size_t k = 0; k < fars; ++k) far += far_terms[k];
  }
  return (contact + near) + far;
}

// `chain` must still hold the bead's old place, since the "before" distances are measured from it:
// call this before the move is applied. A negative result means that the move lowers the cost.
double RestraintCost::change(const Double_list& chain, int n, int index, double x, double y, double z) const {
  const node& moved = chain.at(index);
  const std::size_t row = static_cast<std::size_t>(index) * static_cast<std::size_t>(n_);
  double change = 0.0;
  // Both places have to be lattice points; a single one off the lattice would make its squared
  // distances fractional and the table reads wrong.
  if (chain.all_on_lattice() && Double_list::on_lattice(x, y, z)) {
    // Lattice beads: every squared distance is whole, so a far pair (most
    // pairs) is two table reads; the others take the general terms.
    const unsigned char* classes = classes_.data() + row;
    const double* far = far_table_.data();
    for (int j = 0; j < n; ++j) {
      const node& other = chain.at(j);
      const double before = squared_distance(other, moved.x, moved.y, moved.z);
      const double after = squared_distance(other, x, y, z);
      // The bead itself has mask 0, so it misses this branch and is dropped by the test on j
      // below.
      if (classes[j] == pair_class::kFar && before < kTabulated && after < kTabulated) {
        change += far[static_cast<int>(after)] - far[static_cast<int>(before)];
      } else if (j != index) {
        const std::size_t pair = row + static_cast<std::size_t>(j);
        change += pair_term(pair, after) - pair_term(pair, before);
      }
    }
    return change;
  }
  for (int j = 0; j < n; ++j) {
    if (j == index) continue;
    const node& other = chain.at(j);
    double before = squared_distance(other, moved.x, moved.y, moved.z);
    double after = squared_distance(other, x, y, z);
    std::size_t pair = row + static_cast<std::size_t>(j);
    change += pair_term(pair, after) - pair_term(pair, before);
  }
  return change;
}
