// The PDB writer: a chain (or several models of it) as one atom per bead, in
// chain order, residue number = bead number, bonds along the chain as CONECT
// records and REMARK lines naming the beads' genomic places.
#pragma once

#include <cstdint>
#include <string>

#include "base/text_sink.h"
#include "refinement/bead_genome.h"
#include "refinement/model_list.h"

// The most atoms a PDB file can number (its serial field has 5 digits).
inline constexpr std::int64_t kPdbMostBeads = 99999;

// Fails (naming `path` and pointing to mmCIF) when `bead_count` beads are
// more than a PDB file can number.
// A genome's chromosomes each take one of PDB's 62 one-character chain
// identifiers (A-Z, a-z, 0-9); more end the run, naming mmCIF instead.
inline constexpr std::size_t kPdbMostChains = 62;
void check_pdb_chain_count(std::size_t chains, const std::string& path);

void check_pdb_bead_count(std::int64_t bead_count, const std::string& path);

// Fails as above, or when a coordinate of a model does not fit in PDB's
// fields (-999.999 to 9999.999 once written as the structure file writes it
// and centred as chain_centre.h says).
void check_pdb_fits(ModelList models, const std::string& path);

// Appends the PDB text of `models` to `out` (MODEL records when there are
// several). Coordinates are the structure file's numbers less the model's
// centre (chain_centre.h), at PDB's three decimals; beads from 10000 on take hybrid-36 residue numbers (A000 = 10000).
// The models must pass check_pdb_fits.
void write_pdb(ModelList models, const BeadGenome& genome, TextSink& out);
