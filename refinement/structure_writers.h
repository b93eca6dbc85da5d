// The structure writers: the text of a chain in each of the tool's layouts,
// written into a sink. They read the chain only; opening, naming and
// checking the file is the caller's.
#pragma once

#include "base/text_sink.h"
#include "lattice/double_list.h"

// Beads 1..bead_count, one line each: x, y and z right-aligned in fields of 8.
void write_coordinate_list(const Double_list& chain, int bead_count, TextSink& sink);

// Beads 1..bead_count as PDB-style ATOM lines (blank serial numbers).
void write_pdb_listing(const Double_list& chain, int bead_count, TextSink& sink);

// Every bead of the chain in the fine-structure layout: its number from 0,
// eight blanks, then x, y and z separated by single blanks.
void write_fine_structure(const Double_list& chain, TextSink& sink);
