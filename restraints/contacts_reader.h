// The contacts reader: a Hi-C contacts file at one resolution (or several, in
// one pass) becomes a bead count and the distinct pairs of different bins
// that some line joins, with their counts. It reads plain text, 4DN pairs
// (both also gzip-compressed) and cooler files (.cool, .mcool), told apart by
// their content, and HiC-Pro matrices, told by their name. The dense 0/1
// contact matrix is built from that only where a caller needs it. A failure throws its one-line message (base/failure.h).
#pragma once

#include <string>
#include <vector>

#include "restraints/contact_data.h"
#include "restraints/matrix.h"

// Reads the file once. `resolution` is in Mb and must be positive and finite.
// `chrom` chooses a chromosome of a pairs, cooler or HiC-Pro file (it may
// stay empty when the file holds one); a plain file has none and ignores it.
// `bed` names the bed file of a HiC-Pro matrix (then `path` is one, whatever
// its name); empty: X_abs.bed beside X.matrix (hicpro_format.h).
ContactData read_contacts(double resolution, const std::string& path, const std::string& chrom = {},
                          const std::string& bed = {});

// The readings of read_contacts at several resolutions in one pass over the
// file. A failure of the file itself (it cannot be opened, an empty row)
// ends the run at once, as the first reading would; the others wait in each
// reading's `failure`, so that a caller meets them in the order of its
// readings.
std::vector<ContactReading> read_contacts_once(const std::string& path, const std::vector<ReadingRequest>& requests,
                                               const std::string& chrom = {}, const std::string& bed = {});

// The dense N x N contact matrix of `data` (symmetric, zero diagonal, 0.0 or
// 1.0). Ends the run with a message naming `path` when the N x N contact and
// delta matrices would not fit in this machine's memory.
Matrix dense_contact_matrix(const ContactData& data, const std::string& path);

// read_contacts followed by dense_contact_matrix.
Matrix read_correlation(double resolution, const std::string& path);
