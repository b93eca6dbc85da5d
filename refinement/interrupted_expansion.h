// The end of an expansion that a stop request (base/interrupt.h) cut short:
// the segments not yet grown get their beads on straight lines, so that the
// structure written at that moment has every high-resolution bead.
#pragma once

#include "lattice/double_list.h"

// Appends to `fine_chain` the beads of segments `from` to `bead_count` - 1
// of `chain` scaled by `scale` (each its scaled start and then evenly spaced
// beads towards the next scaled bead; `b` beads a segment, the last taking
// what `fine_bead_count` leaves) and the last scaled bead, as expand_chain
// counts them.
void finish_on_lines(const Double_list& chain, int bead_count, int fine_bead_count, int from, double scale, int b,
                     Double_list& fine_chain);
