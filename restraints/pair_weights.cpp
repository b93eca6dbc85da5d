// Pair weights of the pair potential (see pair_weights.h).
#include "restraints/pair_weights.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "restraints/contact_list.h"
#include "restraints/delta_matrix.h"
#include "base/failure.h"
#include "base/number_format.h"

unsigned pair_classes(double c, double t, double theta1) {
  unsigned classes = 0;
  if (c == 1.0 || t == 1.0) classes |= pair_class::kContact;
  if (c == 0.0 && t > theta1 && t < 1.0) classes |= pair_class::kNear;
  if (c == 0.0 && t <= theta1) classes |= pair_class::kFar;
  return classes;
}

namespace {

constexpr double kMostCappedCandidates = 4e8;  // pairs the sparse search may visit

int weight_of(double c, double t, double theta1) { return std::popcount(pair_classes(c, t, theta1)); }

std::uint64_t key(int i, int j) { return (static_cast<std::uint64_t>(i) << 32) | static_cast<std::uint64_t>(j); }

}  // namespace

void PairWeights::add(int i, int j, int weight) {
  keys_.push_back(key(i, j));
  weights_.push_back(static_cast<unsigned char>(weight));
}

int PairWeights::lookup(int i, int j) const {
  if (i > j) std::swap(i, j);
  auto it = std::lower_bound(keys_.begin(), keys_.end(), key(i, j));
  if (it == keys_.end() || *it != key(i, j)) return default_weight_;
  return weights_[static_cast<std::size_t>(it - keys_.begin())];
}

PairWeights PairWeights::from_matrices(const Matrix& contacts, const Matrix& delta, double theta1) {
  PairWeights w;
  w.default_weight_ = weight_of(0.0, 0.0, theta1);
  for (std::size_t i = 0; i < contacts.size(); ++i)
    for (std::size_t j = i + 1; j < contacts.size(); ++j) {
      int weight = weight_of(contacts[i][j], delta[i][j], theta1);
      if (weight != w.default_weight_) w.add(static_cast<int>(i), static_cast<int>(j), weight);
    }
  return w;
}

bool PairWeights::needs_pairs(double width, double theta1) {
  const int other = weight_of(0.0, 0.0, theta1);
  return std::isnan(width) || weight_of(1.0, 0.0, theta1) != other || weight_of(0.0, 1.0, theta1) != other;
}

PairWeights PairWeights::from_contacts(const ContactData& data, double width, double theta1) {
  // Without a contact every delta is 0. With contacts, the width decides what
  // a non-contact pair's delta can be: below 1 (the usual case), exactly 1
  // for every pair (a width that makes every term 1 or more), or not a number.
  PairWeights w;
  const bool any = data.any_pair || !data.pairs.empty();
  const double entries = 2.0 * static_cast<double>(data.pairs.size());
  const double largest = 2.0 * (data.bead_count - 1.0) * (data.bead_count - 1.0);
  // So wide a spread that even the farthest entry adds enough: every sum reaches 1.
  const bool wide = width > 0.0 && entries * std::exp(-(largest / width)) >= 1.0 + 1e-9;
  const bool every_pair_capped =
      any && (width < 0.0 || (width == 0.0 && std::signbit(width)) || std::isinf(width) || wide);
  const bool not_a_number = any && std::isnan(width);
  double typical_delta = 0.0;  // stands for any delta below 1 here: the weight is the same for all
  if (every_pair_capped) typical_delta = 1.0;
  if (not_a_number) typical_delta = width;
  w.default_weight_ = weight_of(0.0, typical_delta, theta1);

  std::vector<std::pair<int, int>> capped;
  if (!every_pair_capped && !not_a_number && any && weight_of(0.0, 1.0, theta1) != w.default_weight_) {
    // The pairs that can reach 1 lie within sqrt(w (ln E + 1)) bins of a contact.
    const double candidates = entries * 3.14159 * width * (std::log(entries) + 1.0);
    if (candidates > kMostCappedCandidates) {
      fail("The delta spread -mu2 " + real_text(width) + " is too wide to find the capped high-resolution pairs that -theta1 " +
           real_text(theta1) + " makes count twice; use a smaller -mu2 or a -theta1 below 1\n");
    }
    capped = capped_delta_pairs(ContactList::from_pairs(data.bead_count, data.pairs), width);
  }
  const int contact_weight = weight_of(1.0, 0.0, theta1);
  const int capped_weight = weight_of(0.0, 1.0, theta1);
  // Merge the two sorted lists of exceptions.
  std::size_t a = 0, b = 0;
  while (a < data.pairs.size() || b < capped.size()) {
    bool take_contact = b == capped.size() || (a < data.pairs.size() && data.pairs[a] < capped[b]);
    auto [i, j] = take_contact ? data.pairs[a++] : capped[b++];
    int weight = take_contact ? contact_weight : capped_weight;
    if (weight != w.default_weight_) w.add(i, j, weight);
  }
  return w;
}
