// The binning layer of the contacts reader: positions in bp (or bins of a
// stored resolution) become bin numbers at every requested resolution; each
// resolution keeps its distinct pairs of different bins with their counts,
// its highest bin and its first failure, and finishes with its bead count.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "restraints/contact_data.h"
#include "restraints/pair_counts.h"

inline constexpr double kInt32Limit = 2147483648.0;  // 2^31: first value a 32-bit int cannot hold

// Every resolution of one pass over an input.
class Binnings {
 public:
  Binnings(const std::vector<ReadingRequest>& requests, const std::string& path);

  std::size_t size() const { return binnings_.size(); }
  double bin_size(std::size_t i) const { return binnings_[i].bin_size; }
  // A reading's bin size in whole bp, as a file of stored bins reads it; 0
  // when no such file can have it.
  long long whole_bin_size(std::size_t i) const {
    const double size = std::round(binnings_[i].bin_size);
    return size >= 1.0 && size < 9.0e18 ? static_cast<long long>(size) : 0;
  }
  // The vector a reading balances by (ReadingRequest::stored_balance).
  const std::string& stored_balance(std::size_t i) const { return binnings_[i].stored_balance; }
  bool all_failed() const { return waiting_ == count_; }

  // The first failure of a resolution is the one it reports.
  void defer(std::size_t i, std::string message);
  void defer_all(const std::string& message) {
    for (std::size_t i = 0; i < binnings_.size(); ++i) defer(i, message);
  }

  // A line's two positions (bp, not negative) and its count, at every
  // resolution that has not failed; bin k (from 1) holds the positions from
  // (k - 1) x bin size up to k x bin size.
  void add_positions(double first, double second, std::uint32_t count, long long line) {
    for (Binning& binning : binnings_) {
      if (!binning.deferred.empty()) continue;
      const double bin_a = first / binning.bin_size + 1.0;
      const double bin_b = second / binning.bin_size + 1.0;
      if (!(bin_a < kInt32Limit) || !(bin_b < kInt32Limit)) {
        defer_bin_overflow(binning, line);
        continue;
      }
      add_bins(binning, static_cast<int>(bin_a), static_cast<int>(bin_b), count, line);
    }
  }

  // A pixel of resolution i: its two bins (from 1) and its count.
  void add_pixel(std::size_t i, int a, int b, std::uint32_t count) { add_bins(binnings_[i], a, b, count, 0); }

  // Balancing by a vector the file stores, at the file's bins: a pixel's
  // balanced count (c w_a w_b; bins from 1, a != b), summed per bead pair at
  // resolution i, and the beads' weights (NaN where masked), named `balance`.
  void add_balanced_pixel(std::size_t i, int a, int b, double balanced) {
    if (a == b || !(balanced > 0.0) || !binnings_[i].keep_pairs || !binnings_[i].deferred.empty()) return;
    const std::uint64_t low = static_cast<std::uint64_t>(std::min(a, b) - 1);
    binnings_[i].balanced.emplace_back((low << 32) | static_cast<std::uint64_t>(std::max(a, b) - 1), balanced);
  }
  void set_weights(std::size_t i, std::vector<double> weights, std::string balance) {
    binnings_[i].weights = std::move(weights);
    binnings_[i].balance = std::move(balance);
  }

  // The reading of resolution i with `beads` beads (a failure when a 32-bit
  // integer cannot count them or some bin lies beyond the last), naming
  // `chrom` of `chrom_size` bp. Frees what the resolution held.
  ContactReading finish(std::size_t i, double beads, const std::string& chrom = {}, std::int64_t chrom_size = 0);

 private:
  struct Binning {
    Binning(double size, bool keep, std::string stored) : bin_size(size), keep_pairs(keep), stored_balance(std::move(stored)) {}
    double bin_size;
    bool keep_pairs;
    std::string stored_balance;
    int highest_bin = 0;
    long long highest_bin_line = 0;
    bool any_pair = false;
    std::string deferred;
    PairCounts pairs;
    std::vector<std::pair<std::uint64_t, double>> balanced;  // (pair key, balanced count) per pixel
    std::vector<double> weights;
    std::string balance;
  };

  static void add_bins(Binning& binning, int a, int b, std::uint32_t count, long long line) {
    const int high = std::max(a, b);
    if (high > binning.highest_bin) {
      binning.highest_bin = high;
      binning.highest_bin_line = line;
    }
    if (a == b) return;
    binning.any_pair = true;
    if (!binning.keep_pairs) return;
    const std::uint64_t low = static_cast<std::uint64_t>(std::min(a, b) - 1);
    binning.pairs.add((low << 32) | static_cast<std::uint64_t>(high - 1), count);
  }
  void defer(Binning& binning, std::string message);
  void defer_bin_overflow(Binning& binning, long long line);

  const std::string& path_;
  std::vector<Binning> binnings_;
  std::size_t count_;         // resolutions (the size of binnings_, kept at hand for every line)
  std::size_t waiting_ = 0;  // resolutions that have failed
};
