// The mmCIF writer: a chain (or several models of it) as one atom per bead in
// chain order (atom_site, label_seq_id = bead number, pdbx_PDB_model_num =
// model), the bonds along the chain (struct_conn, shared by every model), and
// a _chromanneal_bead loop giving every bead's chromosome, start and end. Any
// bead count; coordinates as the structure file writes them less the model's
// centre (chain_centre.h).
#pragma once

#include "base/text_sink.h"
#include "refinement/bead_genome.h"
#include "refinement/model_list.h"

// Appends the mmCIF text of `models` to `out`: one data block.
void write_mmcif(ModelList models, const BeadGenome& genome, TextSink& out);
