// The HiC-Pro grammar (see hicpro_format.h). The bed file is read whole
// first: its chromosomes in order, each a run of consecutive indices whose
// bins are start = k x size, end = start + size (the last one ends at the
// chromosome's length). The matrix is then read line by line through the
// byte layer; a pixel of two bins of the chosen chromosome with a count
// above 0 is a contact, every other pixel is only checked against the bed.
#include "restraints/hicpro_format.h"

#include <sys/stat.h>

#include <cmath>
#include <string_view>

#include "base/failure.h"
#include "base/number_format.h"
#include "restraints/byte_source.h"
#include "restraints/number_parser.h"
#include "restraints/reader_messages.h"
#include "restraints/text_lines.h"

namespace {

constexpr std::string_view kMatrixEnd = ".matrix";
constexpr std::string_view kIcedEnd = "_iced";
constexpr std::string_view kBedEnd = "_abs.bed";

bool exists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

// A whole number of at most 18 digits at `p` (blanks before it skipped);
// false when there is none. `*next` is where it stops.
bool whole_number(const char* p, const char* end, long long* value, const char** next) {
  while (p != end && (*p == ' ' || *p == '\t')) ++p;
  const char* start = p;
  long long v = 0;
  while (p != end && *p >= '0' && *p <= '9' && p - start < 18) v = v * 10 + (*p++ - '0');
  *next = p;
  *value = v;
  return p != start && (p == end || *p == ' ' || *p == '\t');
}

// One chromosome of the bed file: its bins are the indices [first, first + bins).
struct BedChromosome {
  std::string name;
  long long first = 0;
  long long bins = 0;
  long long size = 0;    // bp of its bins (the first bin's length)
  long long length = 0;  // the last bin's end
};

struct BedFile {
  std::vector<BedChromosome> chroms;
  long long lowest = 0, highest = -1;  // the indices it holds
};

BedFile read_bed(const std::string& path) {
  ContactsInput input = open_contacts_input(path);
  if (input.text == nullptr) fail(file_prefix(path) + "is a binary file (HDF5 or .hic), not the bed file of a HiC-Pro matrix\n");
  TextLines lines(*input.text, path);
  BedFile bed;
  long long line = 0;
  lines.each([&](const char* begin, const char* end) {
    ++line;
    auto bad = [&](const char* what) { fail(file_prefix(path) + what + on_line(line)); };
    const char* p = begin;
    while (p != end && (*p == ' ' || *p == '\t')) ++p;
    const char* name_end = p;
    while (name_end != end && *name_end != ' ' && *name_end != '\t') ++name_end;
    if (name_end == p) bad("has a line that is not 'chromosome start end index'");
    long long start = 0, stop = 0, index = 0;
    const char* q = name_end;
    if (!whole_number(q, end, &start, &q) || !whole_number(q, end, &stop, &q) || !whole_number(q, end, &index, &q))
      bad("has a line that is not 'chromosome start end index'");
    const std::string_view name(p, static_cast<std::size_t>(name_end - p));
    if (bed.chroms.empty() || bed.chroms.back().name != name) {
      for (const BedChromosome& c : bed.chroms)
        if (c.name == name) bad("has the bins of a chromosome in two places");
      if (bed.highest >= 0 && index != bed.highest + 1) bad("has a bin index out of order");
      if (start != 0 || stop <= 0) bad("has a chromosome whose first bin does not start at 0");
      if (bed.chroms.empty()) bed.lowest = index;
      bed.chroms.push_back({std::string(name), index, 0, stop, 0});
    }
    BedChromosome& c = bed.chroms.back();
    if (index != c.first + c.bins) bad("has a bin index out of order");
    // Every bin but the last is `size` long: a bin after a shorter one is out of place.
    if (start != c.bins * c.size || stop <= start || stop - start > c.size || c.length != start)
      bad("has a bin that is not the next of its chromosome's fixed size");
    ++c.bins;
    c.length = stop;
    bed.highest = index;
  });
  if (bed.chroms.empty()) fail(file_prefix(path) + "holds no bin\n");
  return bed;
}

// The stored bin size `from` does not divide the reading's `wanted` bp.
std::string undivided(const std::string& path, long long wanted, long long from) {
  std::string message = file_prefix(path) + "has bins of ";
  append_int(message, from);
  message += " bp, which do not divide ";
  append_int(message, wanted);
  return message + " bp\n";
}

std::uint32_t pixel_count(double count) {
  if (count >= 4294967295.0) return UINT32_MAX;
  return static_cast<std::uint32_t>(std::llround(count));
}

}  // namespace

bool is_hicpro_matrix(const std::string& path) {
  return path.size() > kMatrixEnd.size() && path.ends_with(kMatrixEnd);
}

std::string hicpro_bed_path(const std::string& path) {
  const std::string stem = path.substr(0, path.size() - kMatrixEnd.size());
  const std::string bed = stem + std::string(kBedEnd);
  if (!exists(bed) && stem.ends_with(kIcedEnd)) {
    const std::string raw = stem.substr(0, stem.size() - kIcedEnd.size()) + std::string(kBedEnd);
    if (exists(raw)) return raw;
  }
  return bed;
}

std::vector<ContactReading> read_hicpro(const std::string& path, const std::string& bed_path, Binnings& binnings,
                                        const std::string& chrom) {
  ContactsInput input = open_contacts_input(path);
  if (input.text == nullptr) fail(file_prefix(path) + "is a binary file (HDF5 or .hic), not a HiC-Pro matrix\n");
  if (!exists(bed_path))
    fail(file_prefix(path) + "is a HiC-Pro matrix whose bed file " + bed_path + " is missing (name it with -bed)\n");
  const BedFile bed = read_bed(bed_path);
  std::vector<std::string> names;
  for (const BedChromosome& c : bed.chroms) names.push_back(c.name);
  std::size_t chosen = 0;
  if (chrom.empty()) {
    if (names.size() != 1) fail(several_chromosomes(bed_path, names));
  } else {
    chosen = static_cast<std::size_t>(std::find(names.begin(), names.end(), chrom) - names.begin());
    if (chosen == names.size()) fail(unknown_chromosome(bed_path, chrom, names));
  }
  const BedChromosome& c = bed.chroms[chosen];

  // Per reading: the stored bins merged into one of its bins, 0 when it cannot use them.
  std::vector<long long> merged(binnings.size(), 0), beads(binnings.size(), 0);
  for (std::size_t i = 0; i < binnings.size(); ++i) {
    const long long wanted = binnings.whole_bin_size(i);
    if (wanted == 0 || wanted % c.size != 0) {
      binnings.defer(i, undivided(path, wanted, c.size));
      continue;
    }
    merged[i] = wanted / c.size;
    beads[i] = c.length / wanted + (c.length % wanted != 0 ? 1 : 0);
    if (!(static_cast<double>(beads[i]) < kInt32Limit)) merged[i] = 0;  // refused by the binning's finish
  }

  TextLines lines(*input.text, path);
  long long line = 0;
  const long long lo = c.first, hi = c.first + c.bins;
  lines.each([&](const char* begin, const char* end) {
    ++line;
    long long i = 0, j = 0;
    double count = 0.0;
    const char* p = begin;
    if (!whole_number(p, end, &i, &p) || !whole_number(p, end, &j, &p) || !parse_real(p, end, &count, &p))
      fail(file_prefix(path) + "has a line that is not 'bin bin count'" + on_line(line));
    while (p != end && (*p == ' ' || *p == '\t')) ++p;
    if (p != end) fail(file_prefix(path) + "has a line that is not 'bin bin count'" + on_line(line));
    if (i < bed.lowest || i > bed.highest || j < bed.lowest || j > bed.highest)
      fail(file_prefix(path) + "has a bin that " + bed_path + " does not hold" + on_line(line));
    if (i < lo || i >= hi || j < lo || j >= hi || !(count > 0.0)) return;
    for (std::size_t r = 0; r < merged.size(); ++r) {
      if (merged[r] == 0) continue;
      binnings.add_pixel(r, static_cast<int>((i - lo) / merged[r] + 1), static_cast<int>((j - lo) / merged[r] + 1),
                         pixel_count(count));
    }
  });

  std::vector<ContactReading> readings;
  readings.reserve(binnings.size());
  for (std::size_t r = 0; r < binnings.size(); ++r)
    readings.push_back(binnings.finish(r, static_cast<double>(beads[r]), c.name, c.length));
  return readings;
}
