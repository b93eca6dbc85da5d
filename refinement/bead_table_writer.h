// The bead table writer: one tab-separated line per bead of a chain, in
// chain order, `chrom start end x y z` after a header line; the genomic
// interval is the bead's (see bead_genome.h), the coordinates are written as
// the structure file writes them.
#pragma once

#include "base/text_sink.h"
#include "lattice/double_list.h"
#include "refinement/bead_genome.h"

void write_bead_table(const Double_list& chain, const BeadGenome& genome, TextSink& out);
