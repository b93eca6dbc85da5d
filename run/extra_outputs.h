// The outputs a structure viewer, a genome browser or a web browser reads,
// written after the structure file when their options ask for them: -pdb
// (PDB), -cif (mmCIF), -table (bead table) and -html (the page), each a
// whole file or none.
#pragma once

#include <cstdint>

#include "lattice/double_list.h"
#include "refinement/bead_genome.h"
#include "refinement/html_page.h"
#include "refinement/model_list.h"
#include "restraints/contact_data.h"
#include "run/model_outputs.h"
#include "run/settings.h"

// The genomic record of the run's final chain: bin size -res; the chromosome
// -chrom names, else the one the contacts file gives, else "."; its length
// where the file gives it (a pairs or cooler file); in a balanced count run,
// the weights of the contacts' beads.
BeadGenome bead_genome(const Settings& settings, const ContactData& contacts);

// Fails before any work when an asked output (-pdb, -cif, -table, -html of
// `outputs`) cannot be written: a file that cannot be opened, more beads
// than a PDB file can number, or an -html page from a build that holds no
// 3D viewer.
void check_extra_outputs(const ModelOutputs& outputs, std::int64_t bead_count);

// Writes every asked output of `chain`, each one even when another could not
// be written (a PDB whose coordinates do not fit its fields, a full disk);
// then fails with the first such failure.
void write_extra_outputs(const ModelOutputs& outputs, const Double_list& chain, const BeadGenome& genome);

// The same for several models of the chain (one or more): all of them in the
// PDB (MODEL records) and the mmCIF file (pdbx_PDB_model_num), the first one
// in the bead table.
void write_extra_outputs(const ModelOutputs& outputs, ModelList models, const BeadGenome& genome);

// Writes the -html page of `page` when `outputs` names one; fails when it
// cannot be written completely.
void write_html_output(const ModelOutputs& outputs, const PageContents& page);
