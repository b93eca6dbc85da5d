// The quality report of a folded chain: how well its distances follow the
// counts it was folded from (rank and linear correlations of distance with
// count^(-1/3), the median distance of counted pairs against all pairs, the
// contact AUC within each genomic separation), its links, and how the run
// went (final cost, cooling levels, wall time), written as one JSON object;
// a count run's report also says whether its counts were balanced, and how.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "lattice/double_list.h"
#include "refinement/cooling.h"
#include "refinement/genome_figures.h"
#include "restraints/contact_data.h"

struct QualityFigures {
  int beads = 0;
  long long counted_pairs = 0;
  double spearman = 0.0;       // of distance with count^(-1/3), counted pairs
  double pearson = 0.0;        // the same, linear
  double median_ratio = 0.0;   // median distance of counted pairs / median of all pairs
  double link_mean = 0.0, link_max = 0.0;
  double stratified_auc = 0.0;  // mean over separations of the contact AUC of a shorter distance
  int auc_separations = 0;      // separations with both counted and uncounted pairs
  // A genome's figures per chromosome and genome-wide (then the figures of
  // every pair by separation, which has no meaning across chromosomes, are
  // NaN, and the links are those within chromosomes).
  std::optional<GenomeFigures> genome{};
};

// The figures of beads 0..contacts.bead_count-1 of `chain` against the
// counted pairs (count > 0) of `contacts`. A figure without data (no pairs,
// a constant) is NaN.
QualityFigures quality_figures(const Double_list& chain, const ContactData& contacts);

// What the run adds to the figures.
struct RunRecord {
  double final_cost = 0.0;
  std::vector<CoolingLevel> levels;
  double wall_seconds = 0.0;
  // A count run's counts, as its cost used them and the figures read them:
  // the balancing ("none" for raw counts) and the beads it masked. Empty in
  // a run without the count cost: the report then has no such fields.
  std::string balance{};
  int masked_beads = 0;
};

// The report as JSON text (NaN figures as null).
std::string quality_report_json(const QualityFigures& figures, const RunRecord& run);
