// The observed zeros of sparse counts (see observed_zeros.h).
#include "restraints/observed_zeros.h"

#include <algorithm>
#include <cmath>

double ObservedZeros::term(double d2) const {
  const double v = std::min(std::sqrt(d2) - reach_, 0.0);
  return weight_ * (v * v);
}

namespace {

// Calls visit(point) for every bead within `reach` of the box lo..hi, and
// maybe others: through the index's cells, or bead by bead when the reach
// spans more cells than the chain has beads.
template <class Visit>
void for_each_within(const Double_list& chain, int n, const double lo[3], const double hi[3], double reach,
                     Visit&& visit) {
  double cells = 1.0;
  for (int k = 0; k < 3; ++k) cells *= std::floor((hi[k] - lo[k] + 2.0 * reach) / SpatialIndex::kCellSize) + 2.0;
  if (cells > static_cast<double>(n)) {
    for (int j = 0; j < n; ++j) {
      const node& b = chain.at(j);
      visit(SpatialIndex::Point{b.x, b.y, b.z, j});
    }
    return;
  }
  chain.index().for_each_near(lo[0], lo[1], lo[2], hi[0], hi[1], hi[2], reach, visit);
}

}  // namespace


double ObservedZeros::total(const Double_list& chain, int n) const {
  const int beads = std::min(n, static_cast<int>(counted_.size()));
  double sum = 0.0;
  for (int i = 0; i < beads; ++i) {
    if (!counted_[static_cast<std::size_t>(i)]) continue;
    const node& p = chain.at(i);
    const double at[3] = {p.x, p.y, p.z};
    for_each_within(chain, beads, at, at, reach_, [&](const SpatialIndex::Point& q) {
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
  double sum = 0.0;
  const double lo[3] = {std::min(a.x, x), std::min(a.y, y), std::min(a.z, z)};
  const double hi[3] = {std::max(a.x, x), std::max(a.y, y), std::max(a.z, z)};
  for_each_within(chain, beads, lo, hi, reach_, [&](const SpatialIndex::Point& q) {
    if (q.id == index || q.id >= beads || !counted_[static_cast<std::size_t>(q.id)]) return;
    const double bx = q.x - x, by = q.y - y, bz = q.z - z;
    const double ax = q.x - a.x, ay = q.y - a.y, az = q.z - a.z;
    const double b2 = (bx * bx + by * by) + bz * bz, a2 = (ax * ax + ay * ay) + az * az;
    if (b2 < reach2_) sum += term(b2);
    if (a2 < reach2_) sum -= term(a2);
  });
  return sum;
}
