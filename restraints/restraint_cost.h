// The restraint cost of the coarse chain: every pair of beads adds the term of
// each class it belongs to (contact, near, far), read from the contact and
// delta matrices. The per-pair classes and near-pair target distances are
// computed once; terms that depend on the distance alone are tabulated for
// whole squared distances, bit-identical to computing them.
#pragma once

#include <cstdint>
#include <vector>

#include "lattice/double_list.h"
#include "restraints/chain_cost.h"
#include "restraints/cost_settings.h"
#include "restraints/matrix.h"

using RestraintSettings = CostSettings;

class RestraintCost final : public ChainCost {
 public:
  RestraintCost(const Matrix& contacts, const Matrix& delta, const RestraintSettings& settings);

  // The cost of beads 0..n-1 of `chain`, summed as defined: pairs i < j in
  // order, one running sum per class, then (contact + near) + far.
  double total(const Double_list& chain, int n) const override;
  // The change of the total when bead `index` moves to (x, y, z): only the
  // pairs of that bead change.
  double change(const Double_list& chain, int n, int index, double x, double y, double z) const override;

 private:
  double contact_term(double d2) const;
  double near_term(double d2, double target) const;
  double far_term(double d2) const;
  double pair_term(std::size_t pair, double d2) const;

  RestraintSettings s_;
  int n_;
  double far_distance_;
  std::vector<unsigned char> classes_;  // n x n class masks
  std::vector<double> near_target_;     // n x n, set for near pairs
  std::vector<double> contact_table_, far_table_;
};
