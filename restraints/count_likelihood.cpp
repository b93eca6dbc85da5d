// The likelihood of sparse counts (see count_likelihood.h). A move's pulls
// read the logarithms of squared distances on the lattice from a table of
// the whole numbers below 2^15 (256 KB, built once), a libm call a pair
// saved. Every move reads every counted bead: the zeros' push has no reach
// beyond which it may be dropped (on a known walk of 250 beads, the likelihood's optimum over free
// coordinates lost 0.03 of Spearman cut at 5 link lengths, 0.12 at 3).
#include "restraints/count_likelihood.h"

#include <algorithm>
#include <cmath>

#include "base/kernels/kernel_table.h"

CountLikelihood::CountLikelihood(int n, const std::vector<WindowedCount>& pairs, std::vector<char> counted,
                                 double scale, double exponent, double weight, double nearest)
    : counted_(std::move(counted)),
      scale2_(scale * scale),
      half_exponent_(0.5 * exponent),
      weight_(weight),
      nearest_(nearest),
      nearest2_(nearest * nearest),
      cubic_(std::fabs(exponent - 3.0) < 1e-12) {
  const std::size_t beads = static_cast<std::size_t>(std::max(n, 0));
  for (std::size_t i = 0; i < counted_.size(); ++i)
    if (counted_[i]) counted_beads_.push_back(static_cast<int>(i));
  counted_column_.assign(counted_.begin(), counted_.end());
  static const std::vector<double> logs = [] {
    std::vector<double> table(kLogTable, 0.0);
    for (std::size_t k = 1; k < kLogTable; ++k) table[k] = std::log(static_cast<double>(k));
    return table;
  }();
  log_table_ = logs.data();
  start_.assign(beads + 1, 0);
  for (const WindowedCount& p : pairs) {
    ++start_[static_cast<std::size_t>(p.a) + 1];
    ++start_[static_cast<std::size_t>(p.b) + 1];
  }
  for (std::size_t i = 0; i < beads; ++i) start_[i + 1] += start_[i];
  other_.assign(static_cast<std::size_t>(start_[beads]), 0);
  pull_.assign(other_.size(), 0.0);
  std::vector<std::int64_t> at(start_.begin(), start_.end() - 1);
  for (const WindowedCount& p : pairs) {
    const double pull = weight_ * p.count * half_exponent_;
    const std::size_t ea = static_cast<std::size_t>(at[static_cast<std::size_t>(p.a)]++);
    const std::size_t eb = static_cast<std::size_t>(at[static_cast<std::size_t>(p.b)]++);
    other_[ea] = p.b;
    pull_[ea] = pull;
    other_[eb] = p.a;
    pull_[eb] = pull;
    // k^2 c / d*^2 at the wish d* = s c^(-1/k), halved.
    const double wish2 = std::max(scale2_ * std::pow(p.count, -1.0 / half_exponent_), nearest2_);
    curvature_weight_ += weight_ * exponent * exponent * p.count / (2.0 * wish2);
  }
}

double CountLikelihood::push(double d2) const {
  const double r = scale2_ / std::max(d2, nearest2_);
  return weight_ * (cubic_ ? r * std::sqrt(r) : std::pow(r, half_exponent_));
}

double CountLikelihood::total(const Double_list& chain, int n) const {
  const int beads = std::min(n, static_cast<int>(counted_.size()));
  const BeadPlaces places = chain.places();
  const CountPushTotal pushes{weight_, scale2_, nearest2_};
  double sum = 0.0;
  for (int i = 0; i < beads; ++i) {
    if (!counted_[static_cast<std::size_t>(i)]) continue;
    const node& p = chain.at(i);
    if (cubic_) {
      // The counted beads after i and before the n-th, in order.
      const auto after = std::upper_bound(counted_beads_.begin(), counted_beads_.end(), i);
      const auto end = std::lower_bound(after, counted_beads_.end(), beads);
      sum = kernels().count_push_total(places, counted_beads_.data() + (after - counted_beads_.begin()),
                                       static_cast<std::size_t>(end - after), places.at(i), pushes, sum);
    } else {
      for (int j = i + 1; j < beads; ++j) {
        if (!counted_[static_cast<std::size_t>(j)]) continue;
        const node& q = chain.at(j);
        const double dx = p.x - q.x, dy = p.y - q.y, dz = p.z - q.z;
        sum += push(dx * dx + dy * dy + dz * dz);
      }
    }
    for (std::int64_t e = start_[static_cast<std::size_t>(i)]; e < start_[static_cast<std::size_t>(i) + 1]; ++e) {
      const int j = other_[static_cast<std::size_t>(e)];
      if (j <= i || j >= beads) continue;
      const node& q = chain.at(j);
      const double dx = p.x - q.x, dy = p.y - q.y, dz = p.z - q.z;
      sum += pull_[static_cast<std::size_t>(e)] * std::log(std::max(dx * dx + dy * dy + dz * dz, nearest2_) / scale2_);
    }
  }
  return sum;
}

double CountLikelihood::change(const Double_list& chain, int n, int index, double x, double y, double z) const {
  const int beads = std::min(n, static_cast<int>(counted_.size()));
  if (index < 0 || index >= beads || !counted_[static_cast<std::size_t>(index)]) return 0.0;
  const node& from = chain.at(index);
  double sum = 0.0;
  if (cubic_) {
    // The counted beads before `index`, then those after it up to the n-th,
    // four at a time (base/kernels/count_rows.h).
    const auto begin = counted_beads_.begin();
    const auto self = std::lower_bound(begin, counted_beads_.end(), index);
    const auto end = std::lower_bound(self, counted_beads_.end(), beads);
    const double to[3] = {x, y, z}, was[3] = {from.x, from.y, from.z};
    const BeadPlaces places = chain.places();
    const CountPushChange push_change = kernels().count_push_change;
    const CountRowPush weighted = row_push();
    const CountPush before{counted_beads_.data(), weighted.weight3, nearest_, nearest2_};
    const CountPush after{counted_beads_.data() + (self - begin) + 1, weighted.weight3, nearest_, nearest2_};
    sum = push_change(places, before, static_cast<std::size_t>(self - begin), to, was) +
          push_change(places, after, static_cast<std::size_t>(end - self - 1), to, was);
  } else {
    for (int j = 0; j < beads; ++j) {
      if (j == index || !counted_[static_cast<std::size_t>(j)]) continue;
      const node& q = chain.at(j);
      const double ax = x - q.x, ay = y - q.y, az = z - q.z;
      const double bx = from.x - q.x, by = from.y - q.y, bz = from.z - q.z;
      sum += push(ax * ax + ay * ay + az * az) - push(bx * bx + by * by + bz * bz);
    }
  }
  return add_pulls(chain, beads, index, x, y, z, sum);
}

double CountLikelihood::pull_change(const Double_list& chain, int n, int index, double x, double y, double z) const {
  const int beads = std::min(n, static_cast<int>(counted_.size()));
  if (index < 0 || index >= beads || !counted_[static_cast<std::size_t>(index)]) return 0.0;
  return add_pulls(chain, beads, index, x, y, z, 0.0);
}

double CountLikelihood::add_pulls(const Double_list& chain, int beads, int index, double x, double y, double z,
                                  double sum) const {
  const node& from = chain.at(index);
  for (std::int64_t e = start_[static_cast<std::size_t>(index)]; e < start_[static_cast<std::size_t>(index) + 1]; ++e) {
    const int j = other_[static_cast<std::size_t>(e)];
    if (j >= beads) continue;
    const node& q = chain.at(j);
    const double ax = x - q.x, ay = y - q.y, az = z - q.z;
    const double bx = from.x - q.x, by = from.y - q.y, bz = from.z - q.z;
    sum += pull_[static_cast<std::size_t>(e)] * (log_of(std::max(ax * ax + ay * ay + az * az, nearest2_)) -
                                                 log_of(std::max(bx * bx + by * by + bz * bz, nearest2_)));
  }
  return sum;
}
