// The wording shared by the contacts reader's messages: the file's prefix,
// the line a fault stands on, and the lists of a file's chromosomes and
// resolutions.
#pragma once

#include <string>
#include <vector>

// "File :< PATH >", which every message of the reader starts with.
std::string file_prefix(const std::string& path);

// " on line N\n".
std::string on_line(long long line);

// The file has no chromosome `name`; the message lists the first 25 of `names`.
std::string unknown_chromosome(const std::string& path, const std::string& name, const std::vector<std::string>& names);

// A -chrom list names chromosome `name` of the file twice.
std::string chromosome_twice(const std::string& path, const std::string& name);

// The file holds several chromosomes and no -chrom chose one.
std::string several_chromosomes(const std::string& path, const std::vector<std::string>& names);

// A cooler URI names a group `group` (without its leading slash) that holds
// no cooler; the message lists the first 25 of the file's `groups` that do.
std::string no_cooler_group(const std::string& path, const std::string& group, const std::vector<std::string>& groups);

// A cooler URI names a group of `file`, which is no cooler file.
std::string no_cooler_file(const std::string& path, const std::string& file);

// A file of several coolers none of which the path chose (a single-cell cooler).
std::string several_coolers(const std::string& path, const std::vector<std::string>& groups);

// No stored resolution (`stored`, in bp) divides the `wanted` bin size.
std::string no_resolution_dividing(const std::string& path, long long wanted, const std::vector<long long>& stored);
