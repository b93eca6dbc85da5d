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
  // A pair's pixels are summed in ascending order of their values.
  void add_balanced_pixel(std::size_t i, int a, int b, double balanced) {
    Binning& binning = binnings_[i];
    if (a == b || !(balanced > 0.0) || !binning.keep_pairs || !binning.deferred.empty()) return;
    const std::uint64_t low = static_cast<std::uint64_t>(std::min(a, b) - 1);
    if (binning.balanced_by_rows && low != binning.balanced_row) {
      if (low > binning.balanced_row || binning.balanced.empty()) {
        sum_balanced(binning);
        binning.balanced_row = low;
      } else {
        binning.balanced_by_rows = false;  // a row again: the rest is summed at the end
      }
    }
    binning.balanced.emplace_back((low << 32) | static_cast<std::uint64_t>(std::max(a, b) - 1), balanced);
  }
  // The balanced pixels of reading i come row by row (the lower bead of
  // their pairs never decreasing): each row's pixels are summed once the
  // next row begins, so that the reading holds one row's pixels and a sum
  // per pair rather than every pixel. (Should a row come again, the pixels
  // from there on are summed at the end and join the sums of their pairs.)
  void sum_balanced_by_rows(std::size_t i) { binnings_[i].balanced_by_rows = true; }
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
    std::vector<std::pair<std::uint64_t, double>> balanced;  // (pair key, balanced count) per pixel not yet summed
    std::vector<std::pair<std::uint64_t, double>> balanced_sums;  // (pair key, sum of its pixels), ascending
    bool balanced_by_rows = false;
    std::uint64_t balanced_row = 0;  // the lower bead of the pixels not yet summed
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
  // The pixels not yet summed join the sums.
  static void sum_balanced(Binning& binning);
  void defer(Binning& binning, std::string message);
  void defer_bin_overflow(Binning& binning, long long line);

  const std::string& path_;
  std::vector<Binning> binnings_;
  std::size_t count_;         // resolutions (the size of binnings_, kept at hand for every line)
  std::size_t waiting_ = 0;  // resolutions that have failed
};
