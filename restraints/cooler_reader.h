// The cooler source of the contacts reader: the pixels of one chromosome's
// cis block in a .cool file, or in the resolution of an .mcool that a
// reading needs, read through the HDF5 library and fed to the binning;
// coarser readings merge the bins of a stored resolution that divides theirs.
#pragma once

#include <string>
#include <vector>

#include "restraints/contact_binning.h"

// Every reading of `binnings` from the cooler file at `path`. `chrom` names
// the chromosome; it may be empty when the file holds a single one. `image`,
// when not null, holds the file's bytes (a pipe, which HDF5 cannot open by
// its path); `path` then only names it in messages. A path in cooler's URI
// form (cooler_uri.h) reads the one cooler of its group.
std::vector<ContactReading> read_cooler(const std::string& path, Binnings& binnings, const std::string& chrom,
                                        const std::string* image = nullptr);

// The bin size in bp of the cooler that the URI `path` names (its group's
// "bin-size"); 0 when `path` names no group. Fails as read_cooler does.
long long cooler_uri_bin_size(const std::string& path);
