// How many times a pair of beads counts in the pair potential: once for each
// class (contact, near, far) whose test the pair's contact entry c and delta
// entry t pass. With the tool's own matrices and theta1 below 1 every pair
// counts once; only the exceptions to the common weight are stored.
#pragma once

#include <cstdint>
#include <vector>

#include "restraints/contacts_reader.h"
#include "restraints/matrix.h"

namespace pair_class {
inline constexpr unsigned kContact = 1;  // c == 1, or t == 1
inline constexpr unsigned kNear = 2;     // c == 0 and theta1 < t < 1
inline constexpr unsigned kFar = 4;      // c == 0 and t <= theta1
}  // namespace pair_class

// The classes of a pair, as a mask of pair_class bits (exact comparisons).
unsigned pair_classes(double c, double t, double theta1);

class PairWeights {
 public:
  // From the dense matrices of a chain.
  static PairWeights from_matrices(const Matrix& contacts, const Matrix& delta, double theta1);
  // From the contacts alone, for a chain too long for dense matrices: the
  // delta is computed (sparsely) only when it can change a weight.
  static PairWeights from_contacts(const ContactData& data, double width, double theta1);
  // Whether from_contacts can need the pairs themselves at this width and
  // theta1: false when a contact pair, a pair whose delta is capped and any
  // other pair all count alike, so that knowing whether any pair exists is
  // enough.
  static bool needs_pairs(double width, double theta1);

  // Weight of the pair of 0-based beads i != j.
  int weight(int i, int j) const {
    if (keys_.empty()) return default_weight_;
    return lookup(i, j);
  }
  bool uniform() const { return keys_.empty(); }
  int default_weight() const { return default_weight_; }

 private:
  int lookup(int i, int j) const;
  void add(int i, int j, int weight);  // i < j, in ascending order
  int default_weight_ = 1;
  std::vector<std::uint64_t> keys_;  // (i << 32) | j, i < j, ascending
  std::vector<unsigned char> weights_;
};
