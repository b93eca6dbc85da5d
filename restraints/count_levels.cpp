// The counts summed to a coarser chain (see count_levels.h).
#include "restraints/count_levels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "base/invariant.h"

ContactData summed_contacts(const ContactData& contacts, int k) {
  CHROMANNEAL_ASSERT(k >= 1 && contacts.chains.empty(), "counts summed by a factor below 1, or a genome's");
  ContactData out;
  out.bead_count = (contacts.bead_count + k - 1) / k;
  out.chrom_size = contacts.chrom_size;
  out.chrom = contacts.chrom;
  out.balance = contacts.balance;
  const bool balanced = contacts.is_balanced();
  if (balanced) {
    std::vector<double> sum(static_cast<std::size_t>(out.bead_count), 0.0);
    std::vector<int> seen(static_cast<std::size_t>(out.bead_count), 0);
    for (int i = 0; i < contacts.bead_count; ++i) {
      const double w = contacts.weights[static_cast<std::size_t>(i)];
      if (std::isnan(w)) continue;
      sum[static_cast<std::size_t>(i / k)] += w;
      ++seen[static_cast<std::size_t>(i / k)];
    }
    out.weights.resize(sum.size());
    for (std::size_t b = 0; b < sum.size(); ++b)
      out.weights[b] = seen[b] > 0 ? sum[b] / seen[b] : std::numeric_limits<double>::quiet_NaN();
  }
  // One coarse row at a time: the fine rows of coarse bead `row` are
  // consecutive in the sorted pairs; their sums are gathered by coarse
  // partner in tables of the coarse chain's length, cleared where touched.
  // A file without counts gives each pair one line: a coarse pair counts them.
  const bool raw = !contacts.counts.empty();
  std::vector<std::uint64_t> raw_sum(static_cast<std::size_t>(out.bead_count), 0);
  std::vector<double> balanced_sum(balanced ? raw_sum.size() : 0, 0.0);
  std::vector<char> touched(raw_sum.size(), 0);
  std::vector<int> partners;
  const std::size_t pairs = contacts.pairs.size();
  for (std::size_t p = 0; p < pairs;) {
    const int row = contacts.pairs[p].first / k;
    partners.clear();
    for (; p < pairs && contacts.pairs[p].first / k == row; ++p) {
      const int other = contacts.pairs[p].second / k;
      if (other == row) continue;
      const std::size_t o = static_cast<std::size_t>(other);
      if (!touched[o]) {
        touched[o] = 1;
        partners.push_back(other);
      }
      raw_sum[o] += raw ? contacts.counts[p] : 1u;
      if (balanced) balanced_sum[o] += contacts.balanced[p];
    }
    std::sort(partners.begin(), partners.end());
    for (int other : partners) {
      const std::size_t o = static_cast<std::size_t>(other);
      out.pairs.emplace_back(row, other);
      out.counts.push_back(static_cast<std::uint32_t>(std::min<std::uint64_t>(raw_sum[o], 0xFFFFFFFFu)));
      if (balanced) out.balanced.push_back(balanced_sum[o]);
      raw_sum[o] = 0;
      if (balanced) balanced_sum[o] = 0.0;
      touched[o] = 0;
    }
  }
  out.any_pair = !out.pairs.empty();
  return out;
}
