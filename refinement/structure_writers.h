// The structure writers: the text of a chain in each of the tool's layouts,
// written into a sink. They read the chain only; opening, naming and
// checking the file is the caller's.
#pragma once

#include "base/text_sink.h"
#include "lattice/double_list.h"
#include "restraints/contact_data.h"

// Beads 1..bead_count, one line each: x, y and z right-aligned in fields of 8.
void write_coordinate_list(const Double_list& chain, int bead_count, TextSink& sink);

// Beads 1..bead_count as PDB-style ATOM lines (blank serial numbers).
void write_pdb_listing(const Double_list& chain, int bead_count, TextSink& sink);

// Every bead of the chain in the fine-structure layout: its number from 0,
// eight blanks, then x, y and z separated by single blanks.
void write_fine_structure(const Double_list& chain, TextSink& sink);

// Every bead of a genome's chain, one line each: its chromosome, its number
// from 1 within the chromosome, then x, y and z, separated by single blanks.
void write_genome_structure(const Double_list& chain, const GenomeChains& chains, TextSink& sink);
