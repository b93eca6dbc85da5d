// The count cost's near rows and far block pairs (see count_blocks.h).
#include "restraints/count_blocks.h"

#include <algorithm>
#include <cmath>

#include "base/invariant.h"

CountBlocks::CountBlocks(int n, int k, int near, double link, double zero_distance,
                         const std::vector<double>& zero_weight)
    : n_(n), k_(k), near_(near), blocks_((n + k - 1) / k), zero_distance_(zero_distance), zero_weight_(zero_weight) {
  CHROMANNEAL_ASSERT(n >= 2 && k >= 1 && near >= 1 && zero_weight.size() == static_cast<std::size_t>(n),
                     "count blocks of a chain too short, or blocks of no beads");
  row_at_.resize(static_cast<std::size_t>(n) + 1);
  std::int64_t at = 0;
  for (int i = 0; i < n; ++i) {
    row_at_[static_cast<std::size_t>(i)] = at;
    at += near_end(i) - near_begin(i) - 1;
  }
  row_at_[static_cast<std::size_t>(n)] = at;
  near_target_.assign(static_cast<std::size_t>(at), -zero_distance);
  for (int i = 0; i + 1 < n; ++i) {
    *near_entry(i, i + 1) = link;
    *near_entry(i + 1, i) = link;
  }
  longest_link_ = link;
  // Every pair a zero but the links; counted pairs trade their weight for 1.
  row_weights_ = 2.0 * static_cast<double>(n - 1);
  for (int s = 2; s < n; ++s) row_weights_ += 2.0 * static_cast<double>(n - s) * zero_weight_[static_cast<std::size_t>(s)];
  // A far block pair's zeros: sum over its bead pairs of the weight at their
  // separation, through the running sums of the weights.
  std::vector<double> below(static_cast<std::size_t>(n) + 1, 0.0);  // below[s] = sum of zero_weight[0..s)
  for (int s = 0; s < n; ++s) below[static_cast<std::size_t>(s) + 1] = below[static_cast<std::size_t>(s)] + zero_weight_[static_cast<std::size_t>(s)];
  far_.assign(static_cast<std::size_t>(blocks_) * blocks_, Far{});
  counted_zero_.assign(far_.size(), 0.0);
  inner_sum2_.assign(static_cast<std::size_t>(blocks_), 0.0);
  inner_pairs_.assign(static_cast<std::size_t>(blocks_), 0.0);
  for (int a = 0; a < blocks_; ++a)
    for (int b = a + near_ + 1; b < blocks_; ++b) {
      const int b0 = b * k_, b1 = std::min(n, b0 + k_);
      double zeros = 0.0;
      for (int i = a * k_; i < std::min(n, a * k_ + k_); ++i)
        zeros += below[static_cast<std::size_t>(b1 - i)] - below[static_cast<std::size_t>(b0 - i)];
      far(a, b).zero = zeros;
    }
}

int CountBlocks::block_size(int b) const { return std::min(n_, (b + 1) * k_) - b * k_; }

int CountBlocks::near_begin(int bead) const { return std::max(0, (bead / k_ - near_) * k_); }

int CountBlocks::near_end(int bead) const { return std::min(n_, (bead / k_ + near_ + 1) * k_); }

double* CountBlocks::near_entry(int bead, int other) {
  const int e = other - near_begin(bead) - (other > bead ? 1 : 0);
  return near_target_.data() + row_at_[static_cast<std::size_t>(bead)] + e;
}

void CountBlocks::add_pair(int a, int b, double target) {
  CHROMANNEAL_ASSERT(0 <= a && a < b && b < n_, "a count block pair out of order");
  const int s = b - a;
  if (s >= 2) row_weights_ += 2.0 * (1.0 - zero_weight_[static_cast<std::size_t>(s)]);
  const int ba = block_of(a), bb = block_of(b);
  if (ba == bb) {
    inner_sum2_[static_cast<std::size_t>(ba)] += target * target;
    inner_pairs_[static_cast<std::size_t>(ba)] += 1.0;
  }
  if (bb - ba <= near_) {
    *near_entry(a, b) = target;
    *near_entry(b, a) = target;
    if (s == 1) longest_link_ = std::max(longest_link_, target);
    return;
  }
  Far& f = far(ba, bb);
  f.pairs += 1.0;
  f.mean += target;
  f.spread += target * target;
  counted_zero_[static_cast<std::size_t>(ba) * blocks_ + bb] += zero_weight_[static_cast<std::size_t>(s)];
}

void CountBlocks::finish() {
  // Each block's mean squared radius as its own pairs' targets put it: over
  // k beads, (k - 1) / (2 k) times the mean squared distance of their pairs.
  std::vector<double> radius2(static_cast<std::size_t>(blocks_), 0.0);
  for (int b = 0; b < blocks_; ++b) {
    const std::size_t i = static_cast<std::size_t>(b);
    const double k = block_size(b);
    if (inner_pairs_[i] > 0.0) radius2[i] = (k - 1.0) / (2.0 * k) * inner_sum2_[i] / inner_pairs_[i];
  }
  for (int a = 0; a < blocks_; ++a)
    for (int b = a + near_ + 1; b < blocks_; ++b) {
      Far& f = far(a, b);
      // A block pair whose pairs are all counted keeps no zero (not the
      // rounding of the difference).
      const double left = f.zero - counted_zero_[static_cast<std::size_t>(a) * blocks_ + b];
      f.zero = f.pairs >= static_cast<double>(block_size(a)) * block_size(b) || !(left > 1e-12 * f.zero) ? 0.0 : left;
      if (f.pairs > 0.0) {
        f.mean /= f.pairs;
        f.spread = std::max(f.spread - f.pairs * f.mean * f.mean, 0.0);
      }
      f.radii = radius2[static_cast<std::size_t>(a)] + radius2[static_cast<std::size_t>(b)];
      far(b, a) = f;
    }
  std::vector<double>().swap(counted_zero_);
  std::vector<double>().swap(inner_sum2_);
  std::vector<double>().swap(inner_pairs_);
}

std::size_t CountBlocks::bytes() const {
  return near_target_.size() * sizeof(double) + far_.size() * sizeof(Far) + row_at_.size() * sizeof(std::int64_t) +
         zero_weight_.size() * sizeof(double);
}

double CountBlocks::far_term(const Far& f, double centres2) const {
  const double d = std::sqrt(centres2 + f.radii);
  const double zero = std::min(d - zero_distance_, 0.0), off = d - f.mean;
  return f.pairs * off * off + f.spread + f.zero * zero * zero;
}

std::vector<double> CountBlocks::block_sums(const BeadPlaces& places, int n) const {
  std::vector<double> sums(kSums * static_cast<std::size_t>(blocks_), 0.0);
  for (int i = 0; i < std::min(n, n_); ++i) {
    const double* p = places.at(i);
    double* s = sums.data() + kSums * static_cast<std::size_t>(block_of(i));
    s[0] += p[0];
    s[1] += p[1];
    s[2] += p[2];
  }
  return sums;
}

double CountBlocks::near_sum(const BeadPlaces& places, int bead, int begin, int end, const double at[3]) const {
  const double* row = near_target_.data() + row_at_[static_cast<std::size_t>(bead)];
  const int first = near_begin(bead);
  double sum = 0.0;
  auto term = [&](int j, double t) {
    const double* p = places.at(j);
    const double dx = p[0] - at[0], dy = p[1] - at[1], dz = p[2] - at[2];
    const double d = std::sqrt((dx * dx + dy * dy) + dz * dz);
    if (std::signbit(t)) {
      const double v = std::min(d + t, 0.0);
      return zero_weight_[static_cast<std::size_t>(std::abs(j - bead))] * v * v;
    }
    return (d - t) * (d - t);
  };
  for (int j = std::max(begin, first); j < std::min(end, bead); ++j) sum += term(j, row[j - first]);
  for (int j = std::max(begin, bead + 1); j < end; ++j) sum += term(j, row[j - first - 1]);
  return sum;
}

double CountBlocks::far_row(const std::vector<double>& sums, int block, int blocks_below, const double centre[3]) const {
  const Far* row = far_.data() + static_cast<std::size_t>(block) * blocks_;
  double sum = 0.0;
  auto add = [&](int b) {
    const double* o = sums.data() + kSums * static_cast<std::size_t>(b);
    const double size = block_size(b);
    const double dx = o[0] / size - centre[0], dy = o[1] / size - centre[1], dz = o[2] / size - centre[2];
    sum += far_term(row[b], (dx * dx + dy * dy) + dz * dz);
  };
  for (int b = 0; b < std::min(block - near_, blocks_below); ++b) add(b);
  for (int b = block + near_ + 1; b < blocks_below; ++b) add(b);
  return sum;
}

double CountBlocks::total(const BeadPlaces& places, int n) const {
  n = std::min(n, n_);
  const int whole = whole_blocks(n);
  double sum = 0.0;
  for (int i = 0; i < n; ++i) sum += near_sum(places, i, i + 1, std::min(near_end(i), n), places.at(i));
  const std::vector<double> sums = block_sums(places, n);
  for (int a = 0; a < whole; ++a) {
    const double* s = sums.data() + kSums * static_cast<std::size_t>(a);
    const double size = block_size(a);
    const double centre[3] = {s[0] / size, s[1] / size, s[2] / size};
    // Each block pair once: the blocks after a.
    const Far* row = far_.data() + static_cast<std::size_t>(a) * blocks_;
    for (int b = a + near_ + 1; b < whole; ++b) {
      const double* o = sums.data() + kSums * static_cast<std::size_t>(b);
      const double other = block_size(b);
      const double dx = o[0] / other - centre[0], dy = o[1] / other - centre[1], dz = o[2] / other - centre[2];
      sum += far_term(row[b], (dx * dx + dy * dy) + dz * dz);
    }
  }
  return sum;
}

double CountBlocks::change(const BeadPlaces& places, int n, const std::vector<double>& sums, int index,
                           const double from[3], const double to[3]) const {
  n = std::min(n, n_);
  const int begin = near_begin(index), end = std::min(near_end(index), n);
  double change = near_sum(places, index, begin, end, to) - near_sum(places, index, begin, end, from);
  const int whole = whole_blocks(n), block = block_of(index);
  if (block < whole) {
    const double* s = sums.data() + kSums * static_cast<std::size_t>(block);
    const double size = block_size(block);
    const double was[3] = {s[0] / size, s[1] / size, s[2] / size};
    const double now[3] = {(s[0] + (to[0] - from[0])) / size, (s[1] + (to[1] - from[1])) / size,
                           (s[2] + (to[2] - from[2])) / size};
    change += far_row(sums, block, whole, now) - far_row(sums, block, whole, was);
  }
  return change;
}

double CountBlocks::near_change(const BeadPlaces& places, int index, const double from[3], const double to[3]) const {
  const int begin = near_begin(index), end = near_end(index);
  return near_sum(places, index, begin, end, to) - near_sum(places, index, begin, end, from);
}

void CountBlocks::centre(const std::vector<double>& sums, int block, const double step[3], double at[3]) const {
  const double* s = sums.data() + kSums * static_cast<std::size_t>(block);
  const double size = block_size(block);
  for (int c = 0; c < 3; ++c) at[c] = (s[c] + step[c]) / size;
}

double CountBlocks::far_terms(const std::vector<double>& sums, int block, const double at[3], double* terms) const {
  const Far* row = far_.data() + static_cast<std::size_t>(block) * blocks_;
  double sum = 0.0;
  for (int b = 0; b < blocks_; ++b) {
    if (std::abs(b - block) <= near_) {
      terms[b] = 0.0;
      continue;
    }
    const double* o = sums.data() + kSums * static_cast<std::size_t>(b);
    const double size = block_size(b);
    const double dx = o[0] / size - at[0], dy = o[1] / size - at[1], dz = o[2] / size - at[2];
    terms[b] = far_term(row[b], (dx * dx + dy * dy) + dz * dz);
    sum += terms[b];
  }
  return sum;
}
