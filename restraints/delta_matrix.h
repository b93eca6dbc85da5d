// The delta matrix: every contact of the contact list spread over the
// neighbouring bin pairs as a Gaussian weight exp(-d^2 / w) of its distance d
// in bins, summed in list order and capped at 1; contacts and the diagonal
// hold 0. Results are bit-identical to adding every entry of the list.
#pragma once

#include <utility>
#include <vector>

#include "restraints/contact_list.h"
#include "restraints/matrix.h"

// exp(-(d2 / w)) for a whole squared distance d2, tabulated where it is used
// often, and the reach beyond which every term is exactly 0.
class DeltaKernel {
 public:
  // `largest_d2` is the largest squared distance that can occur.
  DeltaKernel(double width, long long largest_d2);
  double term(long long d2) const {
    return d2 < static_cast<long long>(table_.size()) ? table_[static_cast<std::size_t>(d2)] : compute(d2);
  }
  // Every d2 above this gives a term of exactly 0.
  long long reach2() const { return reach2_; }
  // The tabulated terms, for d2 from 0 to size - 1: every d2 within the
  // reach when size > reach2().
  const std::vector<double>& table() const { return table_; }

 private:
  double compute(long long d2) const;
  double width_;
  long long reach2_;
  std::vector<double> table_;
};

// min(1, S(i, j)) for a pair that is neither a contact nor on the diagonal:
// the sum over the list entries in list order. Returns 1.0 as soon as the
// running sum reaches 1, since no term is negative.
double delta_value(const ContactList& list, const DeltaKernel& kernel, int i, int j);

// The dense delta matrix of an N x N contact matrix (`size` holds N) for the
// width `width` (the -mu2 value, in squared bins).
Matrix calculate_t1(double size, const Matrix& contacts, double width);

// The pairs (i, j), i < j, that are not contacts and whose delta is exactly
// 1.0, found without a dense matrix: only pairs close enough to a contact for
// the sum to reach 1 are evaluated. `width` must be positive and finite.
std::vector<std::pair<int, int>> capped_delta_pairs(const ContactList& list, double width);
