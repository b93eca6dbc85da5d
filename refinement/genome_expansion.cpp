// The expansion of a genome (see genome_expansion.h).
#include "refinement/genome_expansion.h"

#include <algorithm>
#include <cmath>

#include "lattice/chain_init.h"

namespace {

bool occupied(const Double_list& chain, double x, double y, double z) {
  bool found = false;
  chain.index().for_each_in_box(x - 0.5, y - 0.5, z - 0.5, x + 0.5, y + 0.5, z + 0.5,
                                [&](const SpatialIndex::Point& p) { found = found || (p.x == x && p.y == y && p.z == z); });
  return found;
}

}  // namespace

void expand_genome(const Double_list& coarse, const GenomeChains& coarse_chains, const GenomeChains& fine_chains,
                   int fine_bead_count, Double_list& fine) {
  fine.clear();
  fine.set_chain_starts(fine_chains.starts);
  const double coarse_middle = lattice_middle(5 * coarse.size), fine_middle = lattice_middle(5 * fine_bead_count);
  const double scale = std::cbrt(static_cast<double>(fine_bead_count) / static_cast<double>(std::max(coarse.size, 1)));
  const double bound = 5.0 * fine_bead_count;
  auto mapped = [&](int k, double out[3]) {
    const node& b = coarse.at(k);
    const double v[3] = {b.x, b.y, b.z};
    for (int a = 0; a < 3; ++a) out[a] = fine_middle + scale * (v[a] - coarse_middle);
  };
  for (std::size_t c = 0; c < fine_chains.size(); ++c) {
    const int first = fine_chains.starts[c];
    const int end = c + 1 < fine_chains.size() ? fine_chains.starts[c + 1] : fine_bead_count;
    const int coarse_first = coarse_chains.starts[c];
    const int coarse_end = c + 1 < coarse_chains.size() ? coarse_chains.starts[c + 1] : coarse.size;
    const int coarse_beads = std::max(coarse_end - coarse_first, 1);
    const int fine_beads = std::max(end - first, 1);
    for (int i = first; i < end; ++i) {
      // The fine bead's place along its chromosome's coarse chain, as a
      // real coarse index: fine bead centres over coarse bead centres.
      const double along = (static_cast<double>(i - first) + 0.5) * coarse_beads / fine_beads - 0.5;
      const double clamped = std::clamp(along, 0.0, static_cast<double>(coarse_beads - 1));
      const int k = std::min(static_cast<int>(clamped), coarse_beads - 1);
      const double t = clamped - k;
      double p[3], q[3];
      mapped(coarse_first + k, p);
      mapped(coarse_first + std::min(k + 1, coarse_beads - 1), q);
      double want[3];
      for (int a = 0; a < 3; ++a) want[a] = std::clamp(std::round(p[a] + t * (q[a] - p[a])), 0.0, bound - 1.0);
      // The free lattice point nearest the place (ties by the order of the
      // offsets), within the lattice.
      double best[3] = {want[0], want[1], want[2]};
      double best_d2 = -1.0;
      for (int r = 0; best_d2 < 0.0; ++r) {
        for (int dx = -r; dx <= r; ++dx)
          for (int dy = -r; dy <= r; ++dy)
            for (int dz = -r; dz <= r; ++dz) {
              if (std::max({std::abs(dx), std::abs(dy), std::abs(dz)}) != r) continue;
              const double x = want[0] + dx, y = want[1] + dy, z = want[2] + dz;
              if (x < 0 || y < 0 || z < 0 || x >= bound || y >= bound || z >= bound) continue;
              const double d2 = static_cast<double>(dx * dx + dy * dy + dz * dz);
              if (best_d2 >= 0.0 && d2 >= best_d2) continue;
              if (occupied(fine, x, y, z)) continue;
              best[0] = x, best[1] = y, best[2] = z;
              best_d2 = d2;
            }
      }
      fine.append_node(best[0], best[1], best[2]);
    }
  }
}
