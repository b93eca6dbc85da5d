// The figures of a genome folded whole, per chromosome and genome-wide:
// each chromosome's beads, the rank correlation of distance with
// count^(-1/3) over its counted pairs within it (cis) and with the other
// chromosomes (trans), its mean radial position (a bead's distance from the
// centroid of the weighted beads over their mean distance from it), and the
// mean distance of pairs within chromosomes against pairs between them. They
// read the chain and the counted pairs only; memory grows with those.
#pragma once

#include <string>
#include <vector>

#include "lattice/double_list.h"
#include "restraints/contact_data.h"

struct ChromosomeFigures {
  std::string chrom;
  int beads = 0;
  double cis_spearman = 0.0, trans_spearman = 0.0;
  double radial = 0.0;
};

struct GenomeFigures {
  std::vector<ChromosomeFigures> chromosomes;  // in the chains' order
  double intra_mean_distance = 0.0;  // mean distance of bead pairs within a chromosome
  double inter_mean_distance = 0.0;  // mean distance of bead pairs of different chromosomes
};

// The figures of `chain` against `contacts` (a genome: contacts.chains not
// empty); masked beads are left out. A figure without data is NaN.
GenomeFigures genome_figures(const Double_list& chain, const ContactData& contacts);

// The figures as JSON members ("chromosomes": [...], "genome": {...}), each
// line indented by two blanks and ended by ",\n".
void append_genome_figures_json(std::string& out, const GenomeFigures& figures);
