// The plain line grammar of the contacts reader: two positions in bp, then
// optional further numbers (a third is the line's count), blanks between.
#pragma once

#include <string>
#include <vector>

#include "restraints/contact_binning.h"
#include "restraints/text_lines.h"

// Reads every line into `binnings` and finishes its readings.
std::vector<ContactReading> read_plain_lines(TextLines& lines, Binnings& binnings, const std::string& path);
