// The observed zeros of sparse counts (see observed_zeros.h).
#include "restraints/observed_zeros.h"

#include <algorithm>
#include <cmath>

#include "base/kernels/kernel_table.h"

namespace {

// A bead visited through the spatial index costs about as much as this many
// flagged beads read in order by the kernels (on a mouse genome of 2,666
// beads at 1 Mb: 4.8 ns a visit, 0.96 ns a bead read in order).
constexpr long kScannedPerVisit = 5;

}  // namespace

ObservedZeros::ObservedZeros(double reach, double weight, std::vector<char> counted)
    : reach_(reach), reach2_(reach * reach), weight_(weight), counted_(std::move(counted)) {
  for (std::size_t i = 0; i < counted_.size(); ++i)
    if (counted_[i]) flagged_.push_back(static_cast<int>(i));
}

double ObservedZeros::term(double d2) const {
  const double v = std::min(std::sqrt(d2) - reach_, 0.0);
  return weight_ * (v * v);
}

std::size_t ObservedZeros::flagged_below(int n) const {
  return static_cast<std::size_t>(std::lower_bound(flagged_.begin(), flagged_.end(), n) - flagged_.begin());
}

bool ObservedZeros::read_in_order(const Double_list& chain, std::size_t flagged, const double lo[3],
                                  const double hi[3]) const {
  double cells = 1.0;
  for (int k = 0; k < 3; ++k) cells *= std::floor((hi[k] - lo[k] + 2.0 * reach_) / SpatialIndex::kCellSize) + 2.0;
  if (cells > static_cast<double>(flagged)) return true;
  long visits = 0;
  chain.index().for_each_cell_near(lo[0], lo[1], lo[2], hi[0], hi[1], hi[2], reach_,
                                   [&](const SpatialIndex::Point* begin, const SpatialIndex::Point* end) {
                                     visits += end - begin;
                                   });
  return visits * kScannedPerVisit >= static_cast<long>(flagged);
}

double ObservedZeros::total(const Double_list& chain, int n) const {
  const int beads = std::min(n, static_cast<int>(counted_.size()));
  const std::size_t flagged = flagged_below(beads);
  const BeadPlaces places = chain.places();
  const CountZeros zeros{flagged_.data(), reach_};
  double sum = 0.0;
  for (std::size_t k = 0; k < flagged; ++k) {
    const int i = flagged_[k];
    const node& p = chain.at(i);
    const double at[3] = {p.x, p.y, p.z};
    if (read_in_order(chain, flagged - k, at, at)) {
      sum += weight_ * kernels().count_zero_total(places, zeros, k + 1, flagged, at);
      continue;
    }
    chain.index().for_each_near(p.x, p.y, p.z, p.x, p.y, p.z, reach_, [&](const SpatialIndex::Point& q) {
      if (q.id <= i || q.id >= beads || !counted_[static_cast<std::size_t>(q.id)]) return;
      const double dx = q.x - p.x, dy = q.y - p.y, dz = q.z - p.z;
      const double d2 = (dx * dx + dy * dy) + dz * dz;
      if (d2 < reach2_) sum += term(d2);
    });
  }
  return sum;
}

double ObservedZeros::change(const Double_list& chain, int n, int index, double x, double y, double z) const {
  const int beads = std::min(n, static_cast<int>(counted_.size()));
  if (index >= beads || !counted_[static_cast<std::size_t>(index)]) return 0.0;
  const node& a = chain.at(index);
  const double lo[3] = {std::min(a.x, x), std::min(a.y, y), std::min(a.z, z)};
  const double hi[3] = {std::max(a.x, x), std::max(a.y, y), std::max(a.z, z)};
  const std::size_t flagged = flagged_below(beads);
  if (read_in_order(chain, flagged, lo, hi)) {
    // Every other flagged bead in order: those before it, then those after.
    const std::size_t self = flagged_below(index);
    const CountZeros zeros{flagged_.data(), reach_};
    const double to[3] = {x, y, z}, from[3] = {a.x, a.y, a.z};
    const BeadPlaces places = chain.places();
    return weight_ * (kernels().count_zero_change(places, zeros, 0, self, to, from) +
                      kernels().count_zero_change(places, zeros, self + 1, flagged, to, from));
  }
  double sum = 0.0;
  chain.index().for_each_near(lo[0], lo[1], lo[2], hi[0], hi[1], hi[2], reach_, [&](const SpatialIndex::Point& q) {
    if (q.id == index || q.id >= beads || !counted_[static_cast<std::size_t>(q.id)]) return;
    const double bx = q.x - x, by = q.y - y, bz = q.z - z;
    const double ax = q.x - a.x, ay = q.y - a.y, az = q.z - a.z;
    const double b2 = (bx * bx + by * by) + bz * bz, a2 = (ax * ax + ay * ay) + az * az;
    if (b2 < reach2_) sum += term(b2);
    if (a2 < reach2_) sum -= term(a2);
  });
  return sum;
}
