// The kept pair-potential field of a lattice chain (see potential_field.h).
#include "restraints/potential_field.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// A bead whose 27 points can come within the cut-off of a place lies within
// 16 + sqrt 3 of it.
constexpr double kReach = kPotentialCutoff + 1.7320508075688772 + 1e-6;
constexpr long kClamp = 17;  // an axis offset past the cut-off, for the table

long axis_offset(double to, double from) {
  const double d = std::clamp(to - from, -1.0e6, 1.0e6);
  return static_cast<long>(d);
}

}  // namespace

bool PotentialField::holds(const PairPotential& potential) {
  // In units of 2^-40, values below 2^62 are terms below 2^102; a sum of up
  // to 2^24 of them (beads within the cut-off of one point) stays below
  // 2^126. With the default delta0 the largest value is about 2^47.
  double deepest = 0.0;
  for (int d2 = 1; d2 <= kCutoffSquared; ++d2) {
    const double v = potential.of_whole_squared(d2);
    if (!(std::fabs(v) < 0x1p62)) return false;
    deepest = std::min(deepest, v);
  }
  // Nor may the well be too shallow for the unit: each term is cut to whole
  // units, so a well of a few units (delta0 below about 1e-6) scores moves
  // unlike the exact sums, and below one unit (about 3e-7) every term is 0
  // and every move looks free. A potential that is 0 everywhere is exact.
  return deepest == 0.0 || -deepest * kScale >= kShallowestWell;
}

PotentialField::PotentialField(const PairPotential& potential) {
  for (int d2 = 1; d2 <= kCutoffSquared; ++d2) {
    table_[static_cast<std::size_t>(d2)] = static_cast<Fixed>(potential.of_whole_squared(d2) * kScale);
  }
}

void PotentialField::add_terms(Sums& sums, long dx, long dy, long dz, int sign) const {
  auto gap = [](long d) { return std::max(std::abs(d) - 1, 0L); };
  const long gx = gap(dx), gy = gap(dy), gz = gap(dz);
  if (gx * gx + gy * gy + gz * gz > kCutoffSquared) return;  // no slot within the cut-off
  int ax[3], ay[3], az[3];
  for (int i = 0; i < 3; ++i) {
    auto square = [](long v) {
      v = std::clamp(v, -kClamp, kClamp);
      return static_cast<int>(v * v);
    };
    ax[i] = square(i - 1 - dx);
    ay[i] = square(i - 1 - dy);
    az[i] = square(i - 1 - dz);
  }
  Fixed* value = sums.value;
  if (sign > 0) {
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        const int xy = ax[i] + ay[j];
        for (int k = 0; k < 3; ++k) *value++ += table_[static_cast<std::size_t>(xy + az[k])];
      }
  } else {
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        const int xy = ax[i] + ay[j];
        for (int k = 0; k < 3; ++k) *value++ -= table_[static_cast<std::size_t>(xy + az[k])];
      }
  }
  if (std::abs(dx) <= 1 && std::abs(dy) <= 1 && std::abs(dz) <= 1) {
    const int slot = static_cast<int>(9 * (dx + 1) + 3 * (dy + 1) + (dz + 1));
    sums.on_point[slot] += static_cast<std::uint32_t>(sign);
  }
}

void PotentialField::rebuild_bead(const Double_list& list, int index) {
  Sums& sums = sums_[static_cast<std::size_t>(index)];
  sums = Sums{};
  const node& c = list.at(index);
  list.index().for_each_near(c.x, c.y, c.z, c.x, c.y, c.z, kReach, [&](const SpatialIndex::Point& p) {
    if (p.id == index) return;
    add_terms(sums, axis_offset(p.x, c.x), axis_offset(p.y, c.y), axis_offset(p.z, c.z), 1);
  });
}

void PotentialField::build(const Double_list& list) {
  sums_.assign(static_cast<std::size_t>(list.size), Sums{});
  for (int i = 0; i < list.size; ++i) rebuild_bead(list, i);
}

void PotentialField::bead_moved(const Double_list& list, int index, double x, double y, double z) {
  const node& to = list.at(index);
  list.index().for_each_near(std::min(x, to.x), std::min(y, to.y), std::min(z, to.z), std::max(x, to.x),
                             std::max(y, to.y), std::max(z, to.z), kReach, [&](const SpatialIndex::Point& p) {
                               if (p.id == index) return;
                               Sums& sums = sums_[static_cast<std::size_t>(p.id)];
                               add_terms(sums, axis_offset(x, p.x), axis_offset(y, p.y), axis_offset(z, p.z), -1);
                               add_terms(sums, axis_offset(to.x, p.x), axis_offset(to.y, p.y),
                                         axis_offset(to.z, p.z), 1);
                             });
  rebuild_bead(list, index);
}

double PotentialField::cost(int index, int slot) const {
  const Sums& sums = sums_[static_cast<std::size_t>(index)];
  const std::size_t s = static_cast<std::size_t>(slot);
  if (sums.on_point[s] != 0) return std::numeric_limits<double>::quiet_NaN();
  return static_cast<double>(sums.value[s]) / kScale;
}
