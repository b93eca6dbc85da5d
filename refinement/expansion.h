// The resolution expansion: the annealed 500 kb chain is scaled by the
// expansion index and every segment between two scaled coarse beads grows
// into fine beads at the target resolution. Reads the coarse chain only.
#pragma once

#include "lattice/double_list.h"
#include "lattice/random.h"

// Builds `fine_chain` (emptied first) of `fine_bead_count` beads at `res` Mb
// from the first `bead_count` beads of `chain`; returns how many segments
// could not be grown the preferred way (their beads were put on the straight
// line instead).
int expand_chain(const Double_list& chain, int bead_count, int fine_bead_count, double res, double expansion_index,
                 Random& rng, Double_list& fine_chain);
