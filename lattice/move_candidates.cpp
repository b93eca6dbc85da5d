// Move candidates: Simulation::around_pos lists the lattice neighbours of a
// bead that stay inside the lattice bound and keep the bead's links to its
// chain neighbours within the link limit. Other beads are not looked at.
#include <cmath>

#include "run/simulation.h"

MoveCandidates Simulation::around_pos(int chain_selector, int bead, int count, double link_limit) const {
  const Double_list& list = chain_selector == 2 ? fine_chain : chain;
  const double position = static_cast<double>(bead);
  const double ox = list.get_x_value(position);
  const double oy = list.get_y_value(position);
  const double oz = list.get_z_value(position);
  const double bound = static_cast<double>(5 * count);
  auto inside = [bound](double v) { return 0.0 <= v && v < bound; };

  // The chain neighbours are read when the first point reaches the link test.
  const bool inner = 1 < bead && bead < count;
  const bool first = bead == 1;
  const bool last = bead == count;
  bool read = false;
  double prev[3] = {0, 0, 0}, next[3] = {0, 0, 0};
  auto read_neighbours = [&]() {
    read = true;
    if (inner || first) {
      double p = static_cast<double>(bead + 1);
      next[0] = list.get_x_value(p), next[1] = list.get_y_value(p), next[2] = list.get_z_value(p);
    }
    if (inner || last) {
      double p = static_cast<double>(bead - 1);
      prev[0] = list.get_x_value(p), prev[1] = list.get_y_value(p), prev[2] = list.get_z_value(p);
    }
  };
  auto distance = [](const double* a, double x, double y, double z) {
    double dx = x - a[0], dy = y - a[1], dz = z - a[2];
    return std::sqrt((dx * dx + dy * dy) + dz * dz);
  };

  MoveCandidates result;
  for (double px = ox - 1.0; px <= ox + 1.0; px += 1.0) {
    if (!inside(px)) continue;
    for (double py = oy - 1.0; py <= oy + 1.0; py += 1.0) {
      if (!inside(py)) continue;
      for (double pz = oz - 1.0; pz <= oz + 1.0; pz += 1.0) {
        if (!inside(pz)) continue;
        if (px == ox && py == oy && pz == oz) continue;
        if (!read) read_neighbours();
        bool rejected = false;
        if (inner) rejected = distance(prev, px, py, pz) > link_limit || distance(next, px, py, pz) > link_limit;
        if (first && distance(next, px, py, pz) > link_limit) rejected = true;
        if (last && distance(prev, px, py, pz) > link_limit) rejected = true;
        if (!rejected && result.count < static_cast<int>(result.points.size())) {
          result.points[static_cast<std::size_t>(result.count++)] = node{px, py, pz};
        }
      }
    }
  }
  return result;
}
