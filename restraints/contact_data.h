// What the contacts reader gives: the contacts of one chromosome at one
// resolution (bead count, distinct pairs of different bins with their counts),
// the requests a reading answers and a reading's outcome.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The chromosomes of a genome read whole (-chrom all, or a comma list): each
// one's chain is a run of consecutive beads, from its first bead to the next
// one's; empty for a single chromosome.
struct GenomeChains {
  std::vector<int> starts;              // first bead (0-based) of each chromosome, ascending from 0
  std::vector<std::string> names;       // each chromosome's name
  std::vector<std::int64_t> sizes;      // each chromosome's length in bp

  bool empty() const { return starts.empty(); }
  std::size_t size() const { return starts.size(); }
  // The chromosome of bead `bead` (0 <= bead < the bead count).
  std::size_t chain_of(int bead) const {
    std::size_t lo = 0, hi = starts.size();
    while (hi - lo > 1) {
      const std::size_t mid = (lo + hi) / 2;
      (starts[mid] <= bead ? lo : hi) = mid;
    }
    return lo;
  }
};

// Whether a -chrom word asks for a genome of several chromosomes: "all", or a
// comma list.
inline bool names_genome(const std::string& chrom) {
  return chrom == "all" || chrom.find(',') != std::string::npos;
}

// The names of a comma list, in its order (empty names kept: the reader
// refuses them as chromosomes it does not hold).
inline std::vector<std::string> chromosome_list(const std::string& chrom) {
  std::vector<std::string> names;
  for (std::size_t begin = 0; begin <= chrom.size();) {
    std::size_t end = chrom.find(',', begin);
    if (end == std::string::npos) end = chrom.size();
    names.push_back(chrom.substr(begin, end - begin));
    begin = end + 1;
  }
  return names;
}

struct ContactData {
  int bead_count = 1;                      // rows of the contact matrix
  std::vector<std::pair<int, int>> pairs;  // distinct (a, b), 0-based rows, a < b, ascending
  bool any_pair = false;                   // some line joins two different bins (set by the reader)
  // Parallel to `pairs` (when the reader fills them): the lines that give each
  // pair, each line weighing its count (a plain line's third number, a
  // cooler pixel's count); saturated at the largest 32-bit value.
  std::vector<std::uint32_t> counts{};
  std::int64_t chrom_size = 0;  // the chromosome's length in bp; 0 when the file does not give it
  std::string chrom{};          // the chromosome's name; empty for a plain contacts file
  GenomeChains chains{};        // a genome's chromosomes (then `chrom` is the -chrom word); empty otherwise

  // Balanced counts (see balancing.h). When `weights` is not empty the
  // contacts are balanced: each bead's weight (NaN where the bead is masked),
  // and `balanced`, parallel to `pairs`, each pair's balanced count (c w_a w_b
  // summed over the file's bins of the pair; 0 where a bead is masked).
  // `balance` names what they hold ("weights", "ice", ...; empty: raw counts).
  std::vector<double> weights{};
  std::vector<double> balanced{};
  std::string balance{};

  bool is_balanced() const { return !weights.empty(); }
  // Whether bead `bead` (0-based) has no weight: it keeps its chain links only.
  bool masked(int bead) const {
    return is_balanced() && std::isnan(weights[static_cast<std::size_t>(bead)]);
  }
  // The count a cost or a figure reads for pair k: balanced where the
  // contacts are, else the raw count (1 where the reader gave none).
  double count(std::size_t k) const {
    if (is_balanced()) return balanced[k];
    return k < counts.size() ? static_cast<double>(counts[k]) : 1.0;
  }
};

// One of the readings of read_contacts_once: the resolution, and whether its
// pairs are wanted (else `pairs` stays empty; the bead count, `any_pair` and
// every check are the same).
struct ReadingRequest {
  double resolution;
  bool keep_pairs;
  // The name of a per-bin vector the file stores to balance the counts by at
  // its own bins, before they are binned at `resolution` (a cooler file's
  // "weight" column); empty: raw counts only. A file without it fails the reading.
  std::string stored_balance{};
};

// What a reading gives: its contacts, or the message it fails with.
struct ContactReading {
  ContactData data;
  std::string failure;  // empty when the reading succeeded
  // The contacts; a failed reading ends the run with its message instead.
  ContactData take();
};
