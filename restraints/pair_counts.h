// The distinct bin pairs of a reading and their counts, gathered while the
// lines come in: a sorted run of distinct pairs (8 bytes a pair, 4 for its
// count) that a pair at or after its last one joins directly, so that a file
// written in order never waits, and a table of the pairs that came out of
// order, sorted and merged into the run once it holds an eighth of the run
// (and at least kLeastTable pairs). Never holds a pair twice for long, and
// never a table larger than that share of the run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

class PairCounts {
 public:
  // Pairs out of order the table holds before it is merged, whatever the run's size.
  static constexpr std::size_t kLeastTable = std::size_t{1} << 19;

  explicit PairCounts(std::size_t least_table = kLeastTable);

  // A bin pair packed as (a << 32) | b with a < b (b >= 1, so the key is
  // never 0) and its count; counts of one pair add up, saturating at the
  // largest 32-bit value.
  void add(std::uint64_t key, std::uint32_t count) {
    if (key > last_) {  // keys are at least 1: the first joins the empty run
      last_ = key;
      run_pairs_.emplace_back(static_cast<int>(key >> 32), static_cast<int>(key & 0xffffffffu));
      run_counts_.push_back(count);
      return;
    }
    if (key == last_) {
      run_counts_.back() = saturated_sum(run_counts_.back(), count);
      return;
    }
    add_to_table(key, count);
  }
  // The pairs in ascending order and their counts; the gathering is left empty.
  void take(std::vector<std::pair<int, int>>& pairs, std::vector<std::uint32_t>& counts);

  static std::uint32_t saturated_sum(std::uint32_t a, std::uint32_t b) {
    return a > UINT32_MAX - b ? UINT32_MAX : a + b;
  }

 private:
  // Open addressing over keys (0: an empty slot), at most half full.
  void add_to_table(std::uint64_t key, std::uint32_t count) {
    std::size_t mask = keys_.size() - 1;
    std::size_t i = hash(key) & mask;
    while (keys_[i] != 0) {
      if (keys_[i] == key) {
        counts_[i] = saturated_sum(counts_[i], count);
        return;
      }
      i = (i + 1) & mask;
    }
    keys_[i] = key;
    counts_[i] = count;
    if (++size_ * 2 > keys_.size()) grow_or_merge();
  }
  static std::size_t hash(std::uint64_t key) {
    key ^= key >> 31;
    key *= 0x9E3779B97F4A7C15ull;
    return static_cast<std::size_t>(key ^ (key >> 29));
  }
  void grow_or_merge();
  // Every pair of the table joins the run; the table is left empty.
  void merge_table();

  std::size_t least_table_;
  std::vector<std::pair<int, int>> run_pairs_;  // ascending, distinct
  std::vector<std::uint32_t> run_counts_;
  std::uint64_t last_ = 0;  // the run's last key
  std::vector<std::uint64_t> keys_;
  std::vector<std::uint32_t> counts_;
  std::size_t size_ = 0;  // keys in the table
};
