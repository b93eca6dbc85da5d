// The end of a stopped expansion (see interrupted_expansion.h).
#include "refinement/interrupted_expansion.h"

void finish_on_lines(const Double_list& chain, int bead_count, int fine_bead_count, int from, double scale, int b,
                     Double_list& fine_chain) {
  for (int i = from; i <= bead_count; ++i) {
    const node& start = chain.at(i - 1);
    if (i == bead_count) {
      fine_chain.append_node(scale * start.x, scale * start.y, scale * start.z);
      break;
    }
    // The last segment takes what remains after (i - 1) * b earlier beads and the one closing
    // bead: with 4 coarse beads, b = 5 and 18 fine beads, 18 - 10 - 1 = 7.
    const long long length = i == bead_count - 1 ? fine_bead_count + (1LL - i) * b - 1 : b;
    const node& end = chain.at(i);
    for (long long j = 0; j < length; ++j) {
      // f starts at 0 and stays below 1, so a shared end is appended once, by the next segment.
      const double f = static_cast<double>(j) / static_cast<double>(length);
      fine_chain.append_node(scale * (start.x + f * (end.x - start.x)), scale * (start.y + f * (end.y - start.y)),
                             scale * (start.z + f * (end.z - start.z)));
    }
  }
}
