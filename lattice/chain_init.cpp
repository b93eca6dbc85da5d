// Chain initialisation (see chain_init.h).
#include "lattice/chain_init.h"

#include <algorithm>
#include <cmath>

#include "base/failure.h"

namespace {

// Grows a chain bead by bead on whole lattice points. grow_chain draws the first bead anywhere in
// the lattice, then asks next_bead_candidates for each further one; that draws points from a
// clipped box around the last bead until next_bead_fits accepts one or the draws run out. An
// accepted bead must be appended before the next request, because both the box and the spacing
// test read the chain.
bool next_bead_fits(const Double_list& list, double x, double y, double z, double min_distance,
                    double max_distance) {
  // Any bead closer than min_distance or exactly 2 sqrt 2 away rejects the
  // point; the last bead also rejects it from farther than max_distance.
  const double reach = std::max(min_distance, kForbiddenDistance) + 0.5;
  bool fits = true;
  list.index().for_each_in_box(x - reach, y - reach, z - reach, x + reach, y + reach, z + reach, [&](const SpatialIndex::Point& b) {
    if (!fits) return;
    double dx = x - b.x, dy = y - b.y, dz = z - b.z;
    double d = std::sqrt((dx * dx + dy * dy) + dz * dz);
    // Offsets such as (2, 2, 0) give the square root of 8, which equals the constant exactly, so
    // the equality test works for lattice points.
    if (d < min_distance || d == kForbiddenDistance) fits = false;
  });
  if (!fits) return false;
  const node& last = list.at(list.size - 1);
  double dx = x - last.x, dy = y - last.y, dz = z - last.z;
  return !(std::sqrt((dx * dx + dy * dy) + dz * dz) > max_distance);
}

}  // namespace

std::vector<node> next_bead_candidates(const Double_list& list, const GrowthRules& rules, Random& rng) {
  const double max_distance = rules.max_distance;
  const int lattice_size = rules.lattice_size;
  const int n = list.size;
  if (n == 0) fail("The doubly linked list is empty, cannot find legal positions for next node!");
  const node& last = list.at(n - 1);
  // The box reaches max_distance + 1 each way, truncated toward zero, and
  // keeps only lattice coordinates in [0, lattice_size).
  auto low = [&](double c) { return std::max(0, static_cast<int>((c - max_distance) - 1.0)); };
  auto high = [&](double c) { return std::min(lattice_size - 1, static_cast<int>((c + max_distance) + 1.0)); };
  const int x0 = low(last.x), x1 = high(last.x);
  const int y0 = low(last.y), y1 = high(last.y);
  const int z0 = low(last.z), z1 = high(last.z);
  std::vector<node> result;
  if (x1 < x0 || y1 < y0 || z1 < z0) return result;
  const std::uint64_t ny = static_cast<std::uint64_t>(y1 - y0 + 1), nz = static_cast<std::uint64_t>(z1 - z0 + 1);
  const std::uint64_t m = static_cast<std::uint64_t>(x1 - x0 + 1) * ny * nz;
  // Candidate k of the list (x outermost, z innermost, each ascending).
  auto candidate = [&](std::uint64_t k) {
    return node{static_cast<double>(x0 + static_cast<int>(k / (ny * nz))),
                static_cast<double>(y0 + static_cast<int>((k / nz) % ny)),
                static_cast<double>(z0 + static_cast<int>(k % nz))};
  };
  // At most m - 1 draws, with replacement.
  for (std::uint64_t attempt = 1; attempt != m; ++attempt) {
    node p = candidate(rng.below(m));
    if (rules.within_middle > 0.0) {
      const double middle = lattice_middle(lattice_size);
      const double dx = p.x - middle, dy = p.y - middle, dz = p.z - middle;
      if ((dx * dx + dy * dy) + dz * dz > rules.within_middle * rules.within_middle) continue;
    }
    if (next_bead_fits(list, p.x, p.y, p.z, rules.min_distance, max_distance)) {
      result.push_back(p);
      break;
    }
  }
  return result;
}

bool grow_chain(Double_list& chain, int bead_count, const GrowthRules& rules, Random& rng) {
  chain.clear();
  for (int i = 0; i < bead_count; ++i) {
    if (i == 0 && rules.from_middle) {
      const double middle = lattice_middle(rules.lattice_size);
      chain.append_node(middle, middle, middle);
      continue;
    }
    if (i == 0) {
      const std::uint64_t edge = static_cast<std::uint64_t>(rules.lattice_size);
      double x = static_cast<double>(rng.below(edge));
      double y = static_cast<double>(rng.below(edge));
      double z = static_cast<double>(rng.below(edge));
      chain.append_node(x, y, z);
      continue;
    }
    std::vector<node> next = next_bead_candidates(chain, rules, rng);
    if (next.empty()) {
      chain.clear();
      return false;
    }
    chain.append_node(next[0].x, next[0].y, next[0].z);
  }
  return true;
}
