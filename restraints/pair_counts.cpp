// The gathering of distinct bin pairs (see pair_counts.h): the table's growth
// and its merge into the sorted run.
#include "restraints/pair_counts.h"

#include <algorithm>
#include <bit>

namespace {

// The slots a new table starts with: 1,024, or fewer where a small table is
// asked for (so that it merges as soon as it holds that many pairs).
std::size_t first_slots(std::size_t least_table) {
  return std::bit_ceil(std::clamp<std::size_t>(2 * least_table, 16, 1024));
}

std::uint64_t key_of(const std::pair<int, int>& p) {
  return static_cast<std::uint64_t>(p.first) << 32 | static_cast<std::uint64_t>(p.second);
}

}  // namespace

PairCounts::PairCounts(std::size_t least_table)
    : least_table_(least_table), keys_(first_slots(least_table), 0), counts_(first_slots(least_table), 0) {}

void PairCounts::grow_or_merge() {
  if (size_ >= least_table_ && size_ * 8 >= run_pairs_.size()) {
    merge_table();
    return;
  }
  std::vector<std::uint64_t> old_keys(keys_.size() * 2, 0);
  std::vector<std::uint32_t> old_counts(keys_.size() * 2, 0);
  old_keys.swap(keys_);
  old_counts.swap(counts_);
  size_ = 0;
  for (std::size_t i = 0; i < old_keys.size(); ++i)
    if (old_keys[i] != 0) add_to_table(old_keys[i], old_counts[i]);
}

void PairCounts::merge_table() {
  std::vector<std::pair<std::uint64_t, std::uint32_t>> entries;
  entries.reserve(size_);
  for (std::size_t i = 0; i < keys_.size(); ++i)
    if (keys_[i] != 0) {
      entries.emplace_back(keys_[i], counts_[i]);
      keys_[i] = 0;
    }
  size_ = 0;
  std::sort(entries.begin(), entries.end());  // keys are distinct
  // From the back: the larger of the run's last unplaced pair and the table's
  // goes to the last free place; a pair in both takes the sum of its counts.
  // Every table key lies below the run's last, so the run keeps its last pair.
  const std::size_t run = run_pairs_.size();
  run_pairs_.resize(run + entries.size());
  run_counts_.resize(run + entries.size());
  std::size_t i = run, j = entries.size(), w = run + entries.size();
  while (j > 0) {
    const std::uint64_t table_key = entries[j - 1].first;
    const std::uint64_t run_key = i > 0 ? key_of(run_pairs_[i - 1]) : 0;
    --w;
    if (i > 0 && run_key > table_key) {
      --i;
      run_pairs_[w] = run_pairs_[i];
      run_counts_[w] = run_counts_[i];
      continue;
    }
    std::uint32_t count = entries[j - 1].second;
    if (i > 0 && run_key == table_key) {
      --i;
      count = saturated_sum(run_counts_[i], count);
    }
    run_pairs_[w] = {static_cast<int>(table_key >> 32), static_cast<int>(table_key & 0xffffffffu)};
    run_counts_[w] = count;
    --j;
  }
  // Pairs found in both leave as many places free at the front.
  const std::size_t free = w - i;
  if (free > 0) {
    std::move(run_pairs_.begin() + static_cast<std::ptrdiff_t>(w), run_pairs_.end(),
              run_pairs_.begin() + static_cast<std::ptrdiff_t>(i));
    std::move(run_counts_.begin() + static_cast<std::ptrdiff_t>(w), run_counts_.end(),
              run_counts_.begin() + static_cast<std::ptrdiff_t>(i));
    run_pairs_.resize(run_pairs_.size() - free);
    run_counts_.resize(run_counts_.size() - free);
  }
}

void PairCounts::take(std::vector<std::pair<int, int>>& pairs, std::vector<std::uint32_t>& counts) {
  if (size_ > 0) merge_table();
  pairs = std::move(run_pairs_);
  counts = std::move(run_counts_);
  *this = PairCounts(least_table_);
}
