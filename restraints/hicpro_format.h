// The HiC-Pro source of the contacts reader: a `.matrix` of pixels
// (`i j count`, bin indices of its bed file; integer counts, or real ones in
// an ICE-normalised matrix) and its `_abs.bed` of bins (chromosome, start,
// end, index). The cis block of the chosen chromosome feeds the binning;
// coarser readings merge the file's bins into theirs, as for cooler files.
#pragma once

#include <string>
#include <vector>

#include "restraints/contact_binning.h"

// Whether `path` names a HiC-Pro matrix (it ends in ".matrix").
bool is_hicpro_matrix(const std::string& path);

// The bed file of the matrix `path` when no other is named: X_abs.bed for
// X.matrix, else for X_iced.matrix (HiC-Pro's normalised matrix) X_abs.bed
// when that one exists.
std::string hicpro_bed_path(const std::string& path);

// Every reading of `binnings` from the matrix at `path` and its bins at
// `bed_path`. `chrom` names the chromosome; it may be empty when the bed
// file holds a single one.
std::vector<ContactReading> read_hicpro(const std::string& path, const std::string& bed_path, Binnings& binnings,
                                        const std::string& chrom);
