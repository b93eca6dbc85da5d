// The expansion of a genome's annealed coarse chains into its fine chains:
// each chromosome's fine beads placed in order along the segments between
// its coarse beads, the whole scaled about the lattice's middle from the
// coarse lattice to the fine one (by the cube root of the beads' ratio, so
// that the density stays), each on the free lattice point nearest its
// place. It reads the coarse chain and writes the fine one; no draw.
#pragma once

#include "lattice/double_list.h"
#include "restraints/contact_data.h"

// Fills `fine` (emptied first; its chain starts set from `fine_chains`)
// from `coarse`, whose chromosomes are `coarse_chains`; both list the same
// chromosomes in the same order. The fine lattice is 5 x the fine bead
// count a side.
void expand_genome(const Double_list& coarse, const GenomeChains& coarse_chains, const GenomeChains& fine_chains,
                   int fine_bead_count, Double_list& fine);
