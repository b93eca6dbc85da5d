// The .hic source of the contacts reader: Juicer's binary contact matrices
// (versions 8 and 9). From the header (chromosomes, base-pair resolutions)
// and the master index it finds the chosen chromosome's cis matrix, at the
// zoom level of a reading (or the largest stored one that divides it,
// merged exactly), and reads only that zoom's blocks, one at a time; a
// normalization vector (KR, VC, VC_SQRT, SCALE) is read when a reading asks
// for one. A genome (-chrom all, or a comma list) is read from the cis and
// trans matrices between its chromosomes. Fragment resolutions are never read.
#pragma once

#include <string>
#include <vector>

#include "restraints/contact_binning.h"

// Every reading of `binnings` from the .hic file at `path`. `chrom` names
// the chromosome (chr1 also finds a chromosome named 1, and 1 finds chr1);
// it may be empty when the file holds a single one; "all" or a comma list
// reads a genome (every chromosome but the file's "All", in the file's order,
// or the list's; the reading's `chains` name them). A
// reading whose stored_balance is "hic:" and a normalization's name (which
// no cooler column has) is balanced by that vector where the file stores it
// for the chromosome at the zoom level read: bin weights 1 / n (NaN where n
// is 0 or not finite), as the binning takes them.
std::vector<ContactReading> read_hic(const std::string& path, Binnings& binnings, const std::string& chrom);
