// The count cost's near rows and far block pairs (see count_blocks.h).
#include "restraints/count_blocks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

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
      far_[static_cast<std::size_t>(a) * blocks_ + b].zero = zeros;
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
  Far& f = far_[static_cast<std::size_t>(ba) * blocks_ + bb];
  f.pairs += 1.0;
  f.sum += target;
  f.sum2 += target * target;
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
      const std::size_t ab = static_cast<std::size_t>(a) * blocks_ + b;
      Far& f = far_[ab];
      // A block pair whose pairs are all counted keeps no zero (not the
      // rounding of the difference).
      const double left = f.zero - counted_zero_[ab];
      f.zero = f.pairs >= static_cast<double>(block_size(a)) * block_size(b) || !(left > 1e-12 * f.zero) ? 0.0 : left;
      static const double share = std::getenv("CA_SPREAD") ? std::atof(std::getenv("CA_SPREAD")) : kSpreadShare;  // TUNING
      f.spread = share * (radius2[static_cast<std::size_t>(a)] + radius2[static_cast<std::size_t>(b)]);
      far_[static_cast<std::size_t>(b) * blocks_ + a] = f;
    }
  if (std::getenv("CA_DEBUG")) {  // TUNING
    double z = 0, p = 0, t = 0, t0c = 0;
    for (int a = 0; a < blocks_; ++a) for (int b = a + near_ + 1; b < blocks_; ++b) { const Far& f = far(a, b); z += f.zero; p += f.pairs; t += f.sum; t0c += f.pairs > 0 ? 1 : 0; }
    std::fprintf(stderr, "blocks %d: far zero weight %g, far pairs %g, mean target %g, t0 %g, blockpairs with counts %g\n", n_, z, p, t / p, zero_distance_, t0c);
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
  const double d = std::sqrt(centres2 + f.spread);
  const double zero = f.zero == 0.0 ? 0.0 : std::min(std::sqrt(centres2) - zero_distance_, 0.0);
  return (f.pairs * d - 2.0 * f.sum) * d + f.sum2 + f.zero * zero * zero;
}

std::vector<double> CountBlocks::block_sums(const BeadPlaces& places) const {
  std::vector<double> sums(kSums * static_cast<std::size_t>(blocks_), 0.0);
  for (int i = 0; i < n_; ++i) {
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
    const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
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

double CountBlocks::total(const BeadPlaces& places, int n) const {
  n = std::min(n, n_);
  double sum = 0.0;
  for (int i = 0; i < n; ++i) sum += near_sum(places, i, i + 1, std::min(near_end(i), n), places.at(i));
  const int whole = n == n_ ? blocks_ : n / k_;  // blocks wholly below n
  const std::vector<double> sums = block_sums(places);
  std::vector<Centre> centres(static_cast<std::size_t>(blocks_));
  for (int b = 0; b < blocks_; ++b) centres[static_cast<std::size_t>(b)] = centre_of(sums.data() + kSums * b, b);
  for (int a = 0; a < whole; ++a)
    for (int b = a + near_ + 1; b < whole; ++b)
      sum += far_term(far(a, b), distance2(centres[static_cast<std::size_t>(a)], centres[static_cast<std::size_t>(b)]));
  return sum;
}

CountBlocks::Centre CountBlocks::centre_of(const double* sums, int block) const {
  const double size = block_size(block);
  return Centre{sums[0] / size, sums[1] / size, sums[2] / size};
}

double CountBlocks::distance2(const Centre& a, const Centre& b) {
  const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return (dx * dx + dy * dy) + dz * dz;
}

double CountBlocks::far_row_change(const std::vector<double>& sums, int block, int blocks_below, const double from[3],
                                   const double to[3]) const {
  if (block >= blocks_below) return 0.0;
  const double* s = sums.data() + kSums * static_cast<std::size_t>(block);
  const double moved_sums[kSums] = {s[0] + (to[0] - from[0]), s[1] + (to[1] - from[1]), s[2] + (to[2] - from[2])};
  const Centre was = centre_of(s, block), now = centre_of(moved_sums, block);
  const Far* row = far_.data() + static_cast<std::size_t>(block) * blocks_;
  double change = 0.0;
  auto add = [&](int b) {
    const Centre other = centre_of(sums.data() + kSums * static_cast<std::size_t>(b), b);
    change += far_term(row[b], distance2(now, other)) - far_term(row[b], distance2(was, other));
  };
  for (int b = 0; b < std::min(block - near_, blocks_below); ++b) add(b);
  for (int b = block + near_ + 1; b < blocks_below; ++b) add(b);
  return change;
}

double CountBlocks::change(const BeadPlaces& places, const std::vector<double>& sums, int index, const double from[3],
                           const double to[3]) const {
  const int begin = near_begin(index), end = near_end(index);
  const double near = near_sum(places, index, begin, end, to) - near_sum(places, index, begin, end, from);
  return near + far_row_change(sums, block_of(index), blocks_, from, to);
}

double CountBlocks::change_within(const BeadPlaces& places, int n, int index, const double from[3],
                                  const double to[3]) const {
  n = std::min(n, n_);
  const int begin = near_begin(index), end = std::min(near_end(index), n);
  const double near = near_sum(places, index, begin, end, to) - near_sum(places, index, begin, end, from);
  const int whole = n == n_ ? blocks_ : n / k_;
  return near + far_row_change(block_sums(places), block_of(index), whole, from, to);
}
