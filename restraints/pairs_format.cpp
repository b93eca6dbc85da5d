// The pairs grammar (see pairs_format.h). Without a #columns: line the
// fields are readID chr1 pos1 chr2 pos2 strand1 strand2. The positions of
// every line are read as the plain grammar reads a number (the whole field)
// and those of the chosen chromosome's lines binned the same way. The bead count is
// ceil(size / bin size) when a #chromsize: line gives the chromosome's size,
// else the plain rule (the largest position of the chromosome's lines over
// the bin size, plus one). Faults of the file itself end the run at once.
#include "restraints/pairs_format.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "base/failure.h"
#include "restraints/number_parser.h"
#include "restraints/reader_messages.h"

namespace {

constexpr std::string_view kFirstLine = "## pairs format v1.0";

// The words of `text`, split at blanks.
std::vector<std::string_view> words(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    const std::size_t start = i;
    while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
    if (i > start) out.push_back(text.substr(start, i - start));
  }
  return out;
}

class PairsLines {
 public:
  PairsLines(Binnings& binnings, const std::string& path, const std::string& chrom)
      : binnings_(binnings), path_(path), chrom_(chrom) {}

  void line(const char* begin, const char* end) {
    ++line_number_;
    if (begin == end) fail(file_prefix(path_) + "has an empty row\n");
    if (*begin == '#') {
      header(std::string_view(begin, static_cast<std::size_t>(end - begin)));
      return;
    }
    if (!rows_started_) start_rows();
    // The fields this grammar needs, found in one scan up to the last of them.
    std::string_view field[4];
    int column = 0;
    const char* p = begin;
    for (;;) {
      const char* tab = static_cast<const char*>(std::memchr(p, '\t', static_cast<std::size_t>(end - p)));
      const char* stop = tab == nullptr ? end : tab;
      for (int k = 0; k < 4; ++k)
        if (column_of_[k] == column) field[k] = std::string_view(p, static_cast<std::size_t>(stop - p));
      if (column == last_column_ || tab == nullptr) break;
      p = tab + 1;
      ++column;
    }
    if (column < last_column_) fail(file_prefix(path_) + "has too few columns" + on_line(line_number_));
    const double a = position(field[1]);
    const double b = position(field[3]);
    if (genome_) {
      genome_line(field[0], a, field[2], b);
      return;
    }
    const bool first_is_chosen = note(field[0], last_first_);
    const bool second_is_chosen = note(field[2], last_second_);
    if (!first_is_chosen || !second_is_chosen) return;
    if (has_size_ && (a > static_cast<double>(size_) || b > static_cast<double>(size_)))
      fail(file_prefix(path_) + "has a position beyond the size of " + chosen_ + on_line(line_number_));
    const double high = std::max(a, b);
    if (high >= largest_) largest_ = static_cast<int>(high);
    // A position on the chromosome's last base lies in its last bin, also
    // where the bin size divides the size.
    const double last = static_cast<double>(size_) - 1.0;
    if (has_size_) binnings_.add_positions(a < last ? a : last, b < last ? b : last, 1, line_number_);
    else binnings_.add_positions(a, b, 1, line_number_);
  }

  std::vector<ContactReading> finish() {
    if (!rows_started_) start_rows();
    if (genome_) return finish_genome();
    if (!chrom_.empty() && !has_size_ && seen_.count(chrom_) == 0) fail(unknown_chromosome(path_, chrom_, names_));
    if (chrom_.empty() && names_.size() > 1) fail(several_chromosomes(path_, names_));
    std::vector<ContactReading> readings;
    readings.reserve(binnings_.size());
    for (std::size_t i = 0; i < binnings_.size(); ++i) {
      const double bin = binnings_.bin_size(i);
      const double beads = has_size_ ? std::ceil(static_cast<double>(size_) / bin) : static_cast<double>(largest_) / bin + 1.0;
      readings.push_back(binnings_.finish(i, beads, chosen_, has_size_ ? size_ : 0));
    }
    return readings;
  }

 private:
  void header(std::string_view text) {
    if (line_number_ == 1) return;  // the format line
    std::vector<std::string_view> w = words(text);
    if (w.empty()) return;
    if (w[0] == "#columns:") {
      // The format's own names, and the names pairtools writes (chrom1, chrom2).
      const std::string_view names[4] = {"chr1", "pos1", "chr2", "pos2"};
      const std::string_view other_names[4] = {"chrom1", "pos1", "chrom2", "pos2"};
      for (int k = 0; k < 4; ++k) {
        column_of_[k] = -1;
        for (std::size_t j = 1; j < w.size(); ++j)
          if (w[j] == names[k] || w[j] == other_names[k]) column_of_[k] = static_cast<int>(j - 1);
        if (column_of_[k] < 0)
          fail(file_prefix(path_) + "has a #columns: line without chr1, pos1, chr2 and pos2" + on_line(line_number_));
      }
      last_column_ = *std::max_element(column_of_, column_of_ + 4);
    } else if (w[0] == "#chromsize:") {
      double size = 0.0;
      const char* next = nullptr;
      if (w.size() != 3 || !parse_real(w[2].data(), w[2].data() + w[2].size(), &size, &next) ||
          next != w[2].data() + w[2].size() || !(size >= 1.0) || size >= 9.0e15 || size != std::floor(size))
        fail(file_prefix(path_) + "has a #chromsize: line without a chromosome and its size" + on_line(line_number_));
      // Read once the rows have begun, the size would bind no row.
      if (rows_started_)
        fail(file_prefix(path_) + "has a #chromsize: line after the first row" + on_line(line_number_));
      const std::string name(w[1]);
      const auto [known, added] = sizes_.emplace(name, static_cast<std::int64_t>(size));
      if (added) add_name(name);
      else if (known->second != static_cast<std::int64_t>(size))
        fail(file_prefix(path_) + "has a second #chromsize: line for " + name + ", of another size" +
             on_line(line_number_));
    }
  }

  // A genome (-chrom all or a comma list): the chromosomes chosen, each
  // with its size from its #chromsize: line, and at every reading the bead
  // before each one's first.
  void start_genome() {
    std::vector<std::string> chosen;
    if (chrom_ == "all") {
      for (const std::string& name : names_)
        if (sizes_.count(name) != 0) chosen.push_back(name);
    } else {
      chosen = chromosome_list(chrom_);
    }
    if (chosen.empty()) fail(file_prefix(path_) + "has no #chromsize: line: -chrom " + chrom_ + " reads each chromosome's size there\n");
    for (const std::string& name : chosen) {
      if (sizes_.count(name) == 0) fail(file_prefix(path_) + "has no #chromsize: line for " + name + ": -chrom " + chrom_ + " reads each chromosome's size there\n");
      if (chain_of_.count(name) != 0) fail(chromosome_twice(path_, name));
      chain_of_.emplace(name, genome_names_.size());
      genome_names_.push_back(name);
    }
    offsets_.assign(binnings_.size(), {});
    for (std::size_t i = 0; i < binnings_.size(); ++i) {
      double beads = 0.0;
      for (const std::string& name : genome_names_) {
        offsets_[i].push_back(beads);
        beads += std::ceil(static_cast<double>(sizes_[name]) / binnings_.bin_size(i));
      }
      offsets_[i].push_back(beads);
    }
  }

  // A line of a genome: its two beads at every reading when both
  // chromosomes are chosen.
  void genome_line(std::string_view first, double a, std::string_view second, double b) {
    const auto c1 = chain_of_.find(std::string(first)), c2 = chain_of_.find(std::string(second));
    if (c1 == chain_of_.end() || c2 == chain_of_.end()) return;
    const double size1 = static_cast<double>(sizes_[c1->first]), size2 = static_cast<double>(sizes_[c2->first]);
    if (a > size1 || b > size2)
      fail(file_prefix(path_) + "has a position beyond the size of " + (a > size1 ? c1->first : c2->first) +
           on_line(line_number_));
    for (std::size_t i = 0; i < binnings_.size(); ++i) {
      const double bin = binnings_.bin_size(i);
      const double bead_a = offsets_[i][c1->second] + std::floor(std::min(a, size1 - 1.0) / bin) + 1.0;
      const double bead_b = offsets_[i][c2->second] + std::floor(std::min(b, size2 - 1.0) / bin) + 1.0;
      if (!(bead_a < kInt32Limit) || !(bead_b < kInt32Limit)) continue;  // refused by the reading's bead count
      binnings_.add_pixel(i, static_cast<int>(bead_a), static_cast<int>(bead_b), 1);
    }
  }

  std::vector<ContactReading> finish_genome() {
    std::vector<ContactReading> readings;
    for (std::size_t i = 0; i < binnings_.size(); ++i) {
      readings.push_back(binnings_.finish(i, offsets_[i].back(), chrom_, 0));
      if (!readings.back().failure.empty()) continue;
      GenomeChains& chains = readings.back().data.chains;
      for (std::size_t c = 0; c < genome_names_.size(); ++c) {
        chains.starts.push_back(static_cast<int>(offsets_[i][c]));
        chains.names.push_back(genome_names_[c]);
        chains.sizes.push_back(sizes_[genome_names_[c]]);
      }
    }
    return readings;
  }

  // The chromosome is known once the header is over.
  void start_rows() {
    rows_started_ = true;
    if (genome_) {
      start_genome();
      return;
    }
    if (chrom_.empty()) {
      if (names_.size() > 1) fail(several_chromosomes(path_, names_));
      if (names_.size() == 1) chosen_ = names_[0];
    } else {
      if (!sizes_.empty() && sizes_.count(chrom_) == 0) fail(unknown_chromosome(path_, chrom_, names_));
      chosen_ = chrom_;
    }
    auto size = sizes_.find(chosen_);
    if (!chosen_.empty() && size != sizes_.end()) {
      has_size_ = true;
      size_ = size->second;
    }
  }

  // Notes a row's chromosome name; true when it is the chosen one. Without
  // -chrom the first name met is taken; a second one is noted for the message.
  bool note(std::string_view name, std::string& last) {
    if (name != last) {
      last.assign(name);
      if (seen_.insert(last).second) {
        names_.push_back(last);
        if (chrom_.empty() && chosen_.empty()) chosen_ = last;
      }
    }
    return name == chosen_ && (!chrom_.empty() || names_.size() == 1);
  }
  void add_name(const std::string& name) {
    if (seen_.insert(name).second) names_.push_back(name);
  }

  double position(std::string_view text) {
    const char* end = text.data() + text.size();
    double v = 0.0;
    const char* next = nullptr;
    if (!parse_real(text.data(), end, &v, &next) || next != end)
      fail(file_prefix(path_) + "has a position that is no number" + on_line(line_number_));
    if (v < 0.0) fail(file_prefix(path_) + "has a negative position" + on_line(line_number_));
    if (!(v < kInt32Limit)) fail(file_prefix(path_) + "has a number too large for a 32-bit integer" + on_line(line_number_));
    return v;
  }

  Binnings& binnings_;
  const std::string& path_;
  const std::string& chrom_;
  long long line_number_ = 0;
  int column_of_[4] = {1, 2, 3, 4};  // chr1, pos1, chr2, pos2
  int last_column_ = 4;
  bool rows_started_ = false;
  std::string chosen_;  // the chromosome whose lines count
  bool has_size_ = false;
  std::int64_t size_ = 0;
  int largest_ = 0;
  std::unordered_map<std::string, std::int64_t> sizes_;
  std::unordered_set<std::string> seen_;
  std::vector<std::string> names_;  // in the order the file names them
  // A genome: its chromosomes in order, each one's place, and at each
  // reading the beads before each chromosome (and all of them, last).
  bool genome_ = names_genome(chrom_);
  std::vector<std::string> genome_names_;
  std::unordered_map<std::string, std::size_t> chain_of_;
  std::vector<std::vector<double>> offsets_;
  std::string last_first_, last_second_;
};

}  // namespace

bool is_pairs_text(std::string_view start) {
  return start.substr(0, kFirstLine.size()) == kFirstLine;
}

std::vector<ContactReading> read_pairs_lines(TextLines& lines, Binnings& binnings, const std::string& path,
                                             const std::string& chrom) {
  PairsLines grammar(binnings, path, chrom);
  lines.each([&grammar](const char* begin, const char* end) { grammar.line(begin, end); });
  return grammar.finish();
}
