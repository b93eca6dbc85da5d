// The confining sphere of a genome folded whole: a soft wall that each bead
// past the nucleus's radius pays for, weight x (distance past it)^2, so that
// the chromosomes stay together without a term between them. A bead's term
// depends on its own place alone: a move changes one term.
#pragma once

#include <cmath>

#include "lattice/double_list.h"

class Confinement {
 public:
  // No wall.
  Confinement() = default;
  // A sphere of `radius` lattice units about (centre, centre, centre).
  Confinement(double centre, double radius, double weight) : centre_(centre), radius_(radius), weight_(weight) {}

  bool empty() const { return !(radius_ > 0.0); }
  double radius() const { return radius_; }
  double centre() const { return centre_; }

  // The term of a bead at (x, y, z).
  double term(double x, double y, double z) const {
    const double dx = x - centre_, dy = y - centre_, dz = z - centre_;
    const double past = std::sqrt((dx * dx + dy * dy) + dz * dz) - radius_;
    return past > 0.0 ? weight_ * past * past : 0.0;
  }
  // Sum over beads 0..n-1.
  double total(const Double_list& chain, int n) const;
  // The change when bead `index` moves to (x, y, z).
  double change(const Double_list& chain, int index, double x, double y, double z) const {
    const node& own = chain.at(index);
    return term(x, y, z) - term(own.x, own.y, own.z);
  }

  // The radius of a compact chain of `beads` beads a contact distance
  // `link` apart: a sphere that gives each bead a cube of edge `link`,
  // link x (3 beads / 4 pi)^(1/3).
  static double compact_radius(int beads, double link);
  // The weight of a bead's term: that of one counted pair of the count cost.
  static constexpr double kWeight = 1.0;

 private:
  double centre_ = 0.0, radius_ = 0.0, weight_ = 0.0;
};
