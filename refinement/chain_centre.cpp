// The centre of a chain for the viewer files (see chain_centre.h).
#include "refinement/chain_centre.h"

#include <cmath>

ChainCentre chain_centre(const Double_list& chain) {
  if (chain.size == 0) return {};
  // Lattice coordinates are whole numbers far below 2^53: the sums are exact.
  double x = 0.0, y = 0.0, z = 0.0;
  for (int i = 0; i < chain.size; ++i) {
    const node& bead = chain.at(i);
    x += bead.x;
    y += bead.y;
    z += bead.z;
  }
  const double n = chain.size;
  return {std::round(x / n), std::round(y / n), std::round(z / n)};
}
