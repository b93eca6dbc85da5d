// The confining sphere (see confinement.h).
#include "restraints/confinement.h"

#include <numbers>

double Confinement::total(const Double_list& chain, int n) const {
  double sum = 0.0;
  if (empty()) return sum;
  for (int i = 0; i < n && i < chain.size; ++i) {
    const node& b = chain.at(i);
    sum += term(b.x, b.y, b.z);
  }
  return sum;
}

double Confinement::compact_radius(int beads, double link) {
  return link * std::cbrt(3.0 * static_cast<double>(beads) / (4.0 * std::numbers::pi));
}
