// The ensemble summary file: one tab-separated table of the pair RMSDs, each
// model's mean RMSD to the others, and the mean, least, largest and medoid
// rows, under one header, numbers with six decimals.
#pragma once

#include <string>

#include "refinement/ensemble_rmsd.h"

// The text of the file:
//   kind    model_a  model_b  rmsd
//   pair    1        2        12.345678   (every pair i < j, in order)
//   model   1        NA       11.000000   (each model's mean RMSD to the others)
//   mean    NA       NA       ...
//   least   i        j        ...         (the first pair of least RMSD)
//   largest i        j        ...
//   medoid  m        NA       ...         (its mean RMSD to the others)
// and, where the superpositions may reflect, a column `mirrored`: yes or no
// for a row of a pair, NA for the others.
std::string ensemble_table_text(const EnsembleSummary& summary);

// Writes that text to `path` as a whole file; false when it cannot be opened
// or written completely.
bool write_ensemble_table(const std::string& path, const EnsembleSummary& summary);
