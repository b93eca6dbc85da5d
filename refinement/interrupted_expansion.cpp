// The end of an expansion that a stop request cut short: the segments not
// yet grown get their beads on straight lines, so that the structure written
// at that moment has every high-resolution bead (see Simulation::expand_list).
#include "run/simulation.h"

int Simulation::finish_expansion_on_lines(int from, double scale, int b) {
  for (int i = from; i <= bead_count; ++i) {
    const node& start = chain.at(i - 1);
    if (i == bead_count) {
      fine_chain.append_node(scale * start.x, scale * start.y, scale * start.z);
      break;
    }
    // The beads of the segment, as expand_list counts them: its start and
    // b - 1 more (the last segment takes what the bead count leaves).
    const long long length = i == bead_count - 1 ? fine_bead_count + (1LL - i) * b - 1 : b;
    const node& end = chain.at(i);
    for (long long j = 0; j < length; ++j) {
      const double f = static_cast<double>(j) / static_cast<double>(length);
      fine_chain.append_node(scale * (start.x + f * (end.x - start.x)), scale * (start.y + f * (end.y - start.y)),
                             scale * (start.z + f * (end.z - start.z)));
    }
  }
  return 1;
}
