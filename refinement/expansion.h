// The resolution expansion: the annealed 500 kb chain is scaled by the
// expansion index and every segment between two scaled coarse beads grows
// into fine beads at the target resolution. Reads the coarse chain only.
#pragma once

#include "lattice/double_list.h"
#include "lattice/random.h"

// How far the coarse chain is scaled for b fine beads a coarse bead: b x the
// expansion index, as the pair potential's chain stretches with its beads;
// with `counts` and b above 5 (finer than 100 kb), b x the index x
// (5 / b)^0.4, as a chain that follows its counts folds: the span of b links
// grows about as b^0.6. On the sample at 10 kb the fine chain's count cost
// ends 40 times lower from there (a span of 2.4 instead of 6 coarse units;
// at 20 kb 14 times).
double expansion_scale(int b, double expansion_index, bool counts);

// Builds `fine_chain` (emptied first) of `fine_bead_count` beads at `res` Mb
// from the first `bead_count` beads of `chain`, scaled by expansion_scale;
// returns how many segments could not be grown the preferred way (their
// beads were put on the straight line instead).
int expand_chain(const Double_list& chain, int bead_count, int fine_bead_count, double res, double expansion_index,
                 Random& rng, Double_list& fine_chain, bool counts = false);

// The same with `b` fine beads a coarse bead (the last coarse bead takes
// what remains of `fine_bead_count`) and the coarse chain scaled by `scale`.
int expand_chain_by(const Double_list& chain, int bead_count, int fine_bead_count, int b, double scale, Random& rng,
                    Double_list& fine_chain);
