// The 4DN pairs grammar of the contacts reader: a text that starts with
// "## pairs format v1.0", header lines starting with '#' (#columns: names the
// fields, #chromsize: gives a chromosome's length), then one contact per line,
// fields separated by tabs. Only the lines whose two chromosomes are the
// chosen one count, one each.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "restraints/contact_binning.h"
#include "restraints/text_lines.h"

// Whether a text starting with `start` is in the pairs format.
bool is_pairs_text(std::string_view start);

// Reads every line into `binnings` and finishes its readings. `chrom` names
// the chromosome; it may be empty when the file holds a single one.
std::vector<ContactReading> read_pairs_lines(TextLines& lines, Binnings& binnings, const std::string& path,
                                             const std::string& chrom);
