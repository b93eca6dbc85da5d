// Move candidates (see move_candidates.h).
#include "lattice/move_candidates.h"

#include <cmath>

#include "lattice/link_masks.h"

namespace {

// The values of one axis, as the loop from c - 1 in steps of 1 up to c + 1
// gives them, keeping only those inside the bound.
struct Axis {
  double v[4];
  int n = 0;
};

// Calls add(i, j, k) for every candidate, in the order of the enumeration,
// with i, j and k its values' places in the axes; or all26() instead, when
// every one of the 26 points around the bead is a candidate and each axis
// holds the bead's value in the middle.
template <class Add, class All26>
void each_candidate(const Double_list& list, int bead, int count, double link_limit, Axis& ax, Axis& ay, Axis& az,
                    Add&& add, All26&& all26) {
  // Positions inside the chain are read directly; any other goes through the
  // list's getters, which end the run with their message.
  auto read = [&list](int position, double* xyz) {
    if (position >= 1 && position <= list.size) {
      const node& n = list.at(position - 1);
      xyz[0] = n.x, xyz[1] = n.y, xyz[2] = n.z;
      return;
    }
    const double p = static_cast<double>(position);
    xyz[0] = list.get_x_value(p), xyz[1] = list.get_y_value(p), xyz[2] = list.get_z_value(p);
  };
  double own[3];
  read(bead, own);
  const double ox = own[0], oy = own[1], oz = own[2];
  const double bound = static_cast<double>(5 * count);
  auto inside = [bound](double v) { return 0.0 <= v && v < bound; };
  auto axis = [&](double c, Axis& a) {
    for (double p = c - 1.0; p <= c + 1.0 && a.n < 4; p += 1.0)
      if (inside(p)) a.v[a.n++] = p;
  };
  axis(ox, ax), axis(oy, ay), axis(oz, az);

  const bool inner = 1 < bead && bead < count;
  const bool first = bead == 1;
  const bool last = bead == count;
  // A genome's chains are not linked to one another.
  const bool check_next = (inner || first) && list.linked_to_next(bead - 1);
  const bool check_prev = (inner || last) && list.linked_to_next(bead - 2);
  double prev[3] = {0, 0, 0}, next[3] = {0, 0, 0};
  // The chain neighbours are read only when some point reaches the link test.
  const bool any_point = ax.n > 0 && ay.n > 0 && az.n > 0 &&
                         !(ax.n == 1 && ay.n == 1 && az.n == 1 && ax.v[0] == ox && ay.v[0] == oy && az.v[0] == oz);
  if (any_point && check_next) read(bead + 1, next);
  if (any_point && check_prev) read(bead - 1, prev);
  const LinkTest link(link_limit);
  // A neighbour closer to the bead than the limit less the longest step
  // (sqrt 3, with room for rounding) keeps every point's link within it.
  const double slack = link_limit - 1.7320508075688772 - 1e-6;
  const double safe2 = slack > 0.0 ? slack * slack * (1.0 - 1e-9) : -1.0;
  auto squared_from_own = [&](const double* xyz) {
    const double dx = ox - xyz[0], dy = oy - xyz[1], dz = oz - xyz[2];
    return (dx * dx + dy * dy) + dz * dz;
  };
  const bool test_next = check_next && !(squared_from_own(next) < safe2);
  const bool test_prev = check_prev && !(squared_from_own(prev) < safe2);

  if (!test_next && !test_prev && ax.n == 3 && ay.n == 3 && az.n == 3 && ax.v[1] == ox && ay.v[1] == oy &&
      az.v[1] == oz) {
    all26();
    return;
  }

  // Squared distances split by axis, summed as ((dx dx + dy dy) + dz dz).
  double next_x[4], next_y[4], next_z[4], prev_x[4], prev_y[4], prev_z[4];
  auto squares = [](const Axis& a, double c, double* out) {
    for (int i = 0; i < a.n; ++i) out[i] = (a.v[i] - c) * (a.v[i] - c);
  };
  squares(ax, next[0], next_x), squares(ay, next[1], next_y), squares(az, next[2], next_z);
  squares(ax, prev[0], prev_x), squares(ay, prev[1], prev_y), squares(az, prev[2], prev_z);

  for (int i = 0; i < ax.n; ++i) {
    const double px = ax.v[i];
    for (int j = 0; j < ay.n; ++j) {
      const double py = ay.v[j];
      const double next_xy = next_x[i] + next_y[j], prev_xy = prev_x[i] + prev_y[j];
      for (int k = 0; k < az.n; ++k) {
        const double pz = az.v[k];
        if (px == ox && py == oy && pz == oz) continue;
        if (test_next && link.too_long(next_xy + next_z[k])) continue;
        if (test_prev && link.too_long(prev_xy + prev_z[k])) continue;
        add(i, j, k);
      }
    }
  }
}

}  // namespace

MoveCandidates around_pos(const Double_list& list, int bead, int count, double link_limit) {
  MoveCandidates result;
  Axis ax, ay, az;
  each_candidate(
      list, bead, count, link_limit, ax, ay, az,
      [&](int i, int j, int k) {
        if (result.count < 26) result.add(ax.v[i], ay.v[j], az.v[k]);
      },
      [&] {
        // The 26 others in order, without a test.
        for (int i = 0; i < 3; ++i)
          for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
              if (i != 1 || j != 1 || k != 1) result.add(ax.v[i], ay.v[j], az.v[k]);
      });
  return result;
}

std::uint32_t around_mask(const Double_list& list, int bead, int count, double link_limit,
                          std::unique_ptr<LinkMasks>& link_masks) {
  const node& own = list.at(bead - 1);
  // The common case first: an inner bead away from the lattice's faces. Its
  // 27 points have whole offsets from the bead, so each link test is a sum
  // of per-axis squares, as in the enumeration below. Links short enough for
  // every step need no test at all; for other neighbours at whole offsets
  // nearby the answers are kept by offset.
  if (1 < bead && bead < count && bead < list.size && list.linked_to_next(bead - 1) && list.linked_to_next(bead - 2)) {
    const double bound = static_cast<double>(5 * count);
    auto clear = [bound](double c) { return c - 1.0 >= 0.0 && c + 1.0 < bound; };
    if (clear(own.x) && clear(own.y) && clear(own.z)) {
      const node& prev = list.at(bead - 2);
      const node& next = list.at(bead);
      const double slack = link_limit - 1.7320508075688772 - 1e-6;
      if (slack > 0.0) {
        const double safe2 = slack * slack * (1.0 - 1e-9);
        auto short_link = [&](const node& n) {
          const double dx = own.x - n.x, dy = own.y - n.y, dz = own.z - n.z;
          return (dx * dx + dy * dy) + dz * dz < safe2;
        };
        if (short_link(prev) && short_link(next)) return kEveryStep;
      }
      // Neighbours at whole offsets nearby: their answers by offset.
      int to_prev[3], to_next[3];
      if (LinkMasks::offset(own.x, own.y, own.z, prev.x, prev.y, prev.z, to_prev) &&
          LinkMasks::offset(own.x, own.y, own.z, next.x, next.y, next.z, to_next)) {
        if (!link_masks) link_masks = std::make_unique<LinkMasks>();
        return kEveryStep & link_masks->of(link_limit, to_prev) & link_masks->of(link_limit, to_next);
      }
      const LinkTest link(link_limit);
      auto within = [&](const node& n) {
        double sx[3], sy[3], sz[3];
        for (int i = 0; i < 3; ++i) {
          const double step = static_cast<double>(i - 1);
          sx[i] = (own.x + step - n.x) * (own.x + step - n.x);
          sy[i] = (own.y + step - n.y) * (own.y + step - n.y);
          sz[i] = (own.z + step - n.z) * (own.z + step - n.z);
        }
        std::uint32_t bits = 0;
        for (int i = 0; i < 3; ++i)
          for (int j = 0; j < 3; ++j) {
            const double xy = sx[i] + sy[j];
            for (int k = 0; k < 3; ++k)
              bits |= static_cast<std::uint32_t>(!link.too_long(xy + sz[k])) << (9 * i + 3 * j + k);
          }
        return bits;
      };
      return kEveryStep & within(next) & within(prev);
    }
  }
  std::uint32_t mask = 0;
  Axis ax, ay, az;
  each_candidate(
      list, bead, count, link_limit, ax, ay, az,
      [&](int i, int j, int k) {
        // On a lattice point the values are whole, so the offsets are exact.
        const int slot = static_cast<int>(9 * (ax.v[i] - own.x + 1) + 3 * (ay.v[j] - own.y + 1) + (az.v[k] - own.z + 1));
        mask |= 1u << slot;
      },
      [&] { mask = kEveryStep; });
  return mask;
}
