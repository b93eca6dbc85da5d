// The binning layer (see contact_binning.h): the sums of balanced pixels and
// the checks each resolution makes when it finishes.
#include "restraints/contact_binning.h"

#include <algorithm>

#include "restraints/reader_messages.h"

Binnings::Binnings(const std::vector<ReadingRequest>& requests, const std::string& path)
    : path_(path), count_(requests.size()) {
  binnings_.reserve(requests.size());
  for (const ReadingRequest& r : requests) binnings_.emplace_back(r.resolution * 1000000.0, r.keep_pairs, r.stored_balance);
}

void Binnings::sum_balanced(Binning& binning) {
  // Sorted by key and, within a key, by value: a pair's sum adds its
  // pixels in ascending order, however they were read.
  std::sort(binning.balanced.begin(), binning.balanced.end());
  for (std::size_t p = 0; p < binning.balanced.size();) {
    const std::uint64_t key = binning.balanced[p].first;
    double sum = 0.0;
    for (; p < binning.balanced.size() && binning.balanced[p].first == key; ++p) sum += binning.balanced[p].second;
    binning.balanced_sums.emplace_back(key, sum);
  }
  binning.balanced.clear();
}

void Binnings::defer(std::size_t i, std::string message) { defer(binnings_[i], std::move(message)); }

// A non-empty message is what marks a resolution as failed, so each one raises waiting_ once and
// all_failed() stays exact.
void Binnings::defer(Binning& binning, std::string message) {
  if (!binning.deferred.empty()) return;
  binning.deferred = std::move(message);
  ++waiting_;
}

void Binnings::defer_bin_overflow(Binning& binning, long long line) {
  defer(binning, file_prefix(path_) + "has a position whose bin number a 32-bit integer cannot hold" + on_line(line));
}

ContactReading Binnings::finish(std::size_t i, double beads, const std::string& chrom, std::int64_t chrom_size) {
  Binning& binning = binnings_[i];
  ContactReading reading;
  if (!binning.deferred.empty()) {
    reading.failure = std::move(binning.deferred);
    return reading;
  }
  if (!(beads < kInt32Limit)) {
    reading.failure = file_prefix(path_) + "gives more beads at this resolution than a 32-bit integer can count\n";
    return reading;
  }
  ContactData& data = reading.data;
  data.bead_count = static_cast<int>(beads);
  if (binning.highest_bin > data.bead_count) {
    reading.failure = file_prefix(path_) + "has a position beyond the last bin" + on_line(binning.highest_bin_line);
    return reading;
  }
  data.any_pair = binning.any_pair;
  data.chrom = chrom;
  data.chrom_size = chrom_size;
  binning.pairs.take(data.pairs, data.counts);
  if (!binning.weights.empty()) {
    // Each pair's balanced count: the sum of its pixels' (both sorted by key).
    sum_balanced(binning);
    auto& sums = binning.balanced_sums;
    const auto by_key = [](const auto& l, const auto& r) { return l.first < r.first; };
    if (!std::is_sorted(sums.begin(), sums.end(), by_key)) {
      // A row came again: its pairs' sums join, in the order they were made.
      std::stable_sort(sums.begin(), sums.end(), by_key);
      std::size_t kept = 0;
      for (std::size_t q = 0; q < sums.size(); ++q) {
        if (kept > 0 && sums[kept - 1].first == sums[q].first) {
          sums[kept - 1].second += sums[q].second;
        } else {
          sums[kept++] = sums[q];
        }
      }
      sums.resize(kept);
    }
    data.balanced.assign(data.pairs.size(), 0.0);
    std::size_t p = 0;
    for (std::size_t k = 0; k < data.pairs.size(); ++k) {
      const std::uint64_t key = (static_cast<std::uint64_t>(data.pairs[k].first) << 32) |
                                static_cast<std::uint64_t>(data.pairs[k].second);
      while (p < sums.size() && sums[p].first < key) ++p;
      if (p < sums.size() && sums[p].first == key) data.balanced[k] += sums[p].second;
    }
    data.weights = std::move(binning.weights);
    data.balance = std::move(binning.balance);
    binning.balanced = {};
    binning.balanced_sums = {};
  }
  return reading;
}
