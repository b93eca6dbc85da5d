// The count cost (see count_cost.h). Each bead keeps its row of terms (the
// other bead, the wish distance, the weight and the cap: a cap of 0 makes the
// term one-sided, pushing only closer pairs out), so a move reads one row and
// the whole chain reads every row once from its lower end.
#include "restraints/count_cost.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "base/failure.h"
#include "base/kernels/kernel_table.h"
#include "base/memory.h"
#include "base/number_format.h"

namespace {

// The median as numpy takes it: the mean of the two middle values of an even
// number of values.
double median(std::vector<double> values) {
  // The values must not be empty, which the caller checks first. They are sorted in the function's
  // own copy; 1, 2, 4, 8 give 0.5 * (2 + 4) = 3.
  const std::size_t n = values.size();
  std::sort(values.begin(), values.end());
  return n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

}  // namespace

// Sorts from `begin` to the end of the arrays, so it must run while the row is still the last one
// appended.
void CountCost::sort_row(Rows& rows, std::size_t begin) {
  // By the other bead, so that a range of beads is a range of the row.
  const std::size_t end = rows.other.size();
  // Rows built by walking all beads arrive in order. Rows with links appended after the counts may
  // not: bead 5 with counts to 3 and 9 is stored as 3, 9, 4, 6.
  if (std::is_sorted(rows.other.begin() + static_cast<std::ptrdiff_t>(begin), rows.other.end())) return;
  std::vector<std::size_t> order(end - begin);
  std::iota(order.begin(), order.end(), begin);
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return rows.other[a] < rows.other[b]; });
  // One order, fixed before anything moves, is applied to all four arrays, so that entry k keeps
  // describing the same term in each. Values are gathered in a copy because writing in place would
  // overwrite some not yet read.
  auto permute = [&](auto& v) {
    std::vector<typename std::decay_t<decltype(v)>::value_type> sorted;
    for (std::size_t k : order) sorted.push_back(v[k]);
    std::copy(sorted.begin(), sorted.end(), v.begin() + static_cast<std::ptrdiff_t>(begin));
  };
  permute(rows.other);
  permute(rows.target);
  permute(rows.weight);
  permute(rows.cap);
}

// Needs scale_ to be set. With an alpha of 1/3, a count of 8 wishes half the distance of a count
// of 1.
double CountCost::wish(double count) const { return scale_ * std::pow(count, -s_.alpha); }

namespace {

// Calls visit(a, b, count) for each pair of beads 0..n-1 whose count the
// terms read, in the contacts' order. A masked bead has no count terms: it
// keeps its chain links only.
template <class Visit>
void for_each_read(const ContactData& contacts, int n, Visit&& visit) {
  for (std::size_t k = 0; k < contacts.pairs.size(); ++k) {
    const auto [a, b] = contacts.pairs[k];
    const double c = contacts.count(k);
    if (!(c > 0.0) || a < 0 || b >= n || a >= b || contacts.masked(a) || contacts.masked(b)) continue;
    visit(a, b, c);
  }
}

}  // namespace

// The counted pairs of a chain at the depth it was sequenced to: as read when
// at least half the pairs of counted beads are counted (or `spread_sparse` is
// false: then `as_read` is set and nothing is returned, the pairs being those
// of for_each_read); below that each pair takes the mean count of a window of
// pairs around it (count_windows.h: a lone count far from the diagonal then
// wishes for a far distance, as its neighbours' zeros say), and the counts
// to window are returned (see windowed_rows).
std::vector<CountCost::Counted> CountCost::counted_pairs(const ContactData& contacts, int n, bool spread_sparse,
                                                         double& share, bool& as_read) {
  std::vector<char> counted_bead(static_cast<std::size_t>(std::max(n, 0)), 0);
  std::size_t read = 0;
  for_each_read(contacts, n, [&](int a, int b, double) {
    ++read;
    counted_bead[static_cast<std::size_t>(a)] = counted_bead[static_cast<std::size_t>(b)] = 1;
  });
  const double beads = static_cast<double>(std::count(counted_bead.begin(), counted_bead.end(), 1));
  const double pairs = 0.5 * beads * (beads - 1.0);
  share = pairs > 0.0 ? static_cast<double>(read) / pairs : 1.0;
  if (!contacts.chains.empty()) {
    // A genome is as dense as its chains: the share of counted pairs among
    // the pairs of counted beads within each chain (bulk data counts most of
    // those, whatever the share of its pairs between chains).
    const GenomeChains& chains = contacts.chains;
    double cis_pairs = 0.0, cis_read = 0.0;
    for (std::size_t c = 0; c < chains.size(); ++c) {
      const int end = c + 1 < chains.size() ? chains.starts[c + 1] : n;
      const double b = static_cast<double>(std::count(counted_bead.begin() + chains.starts[c], counted_bead.begin() + end, 1));
      cis_pairs += 0.5 * b * (b - 1.0);
    }
    for_each_read(contacts, n, [&](int a, int b, double) { cis_read += chains.chain_of(a) == chains.chain_of(b); });
    share = cis_pairs > 0.0 ? cis_read / cis_pairs : 1.0;
  }
  as_read = !spread_sparse || share >= kDenseShare;
  if (as_read) return {};
  std::vector<Counted> counts;
  counts.reserve(read);
  for_each_read(contacts, n, [&](int a, int b, double count) { counts.push_back({a, b, count}); });
  return counts;
}

void CountCost::windowed_rows(const ContactData& contacts, const std::vector<Counted>& counts, int n, double alpha,
                              const std::function<void(const std::vector<Counted>&)>& visit) {
  // A count is spread within its own chromosomes only.
  for_each_windowed_row(
      counts, n, count_windows::widest_for(alpha),
      [&](int a, int b, const Counted& from) {
        return !contacts.masked(a) && !contacts.masked(b) &&
               (contacts.chains.empty() || (contacts.chains.chain_of(a) == contacts.chains.chain_of(from.a) &&
                                            contacts.chains.chain_of(b) == contacts.chains.chain_of(from.b)));
      },
      visit);
}

CountCost::CountCost(const ContactData& contacts, const CountCostSettings& settings)
    : s_(settings), n_(std::max(contacts.bead_count, 0)) {
  const std::size_t n = static_cast<std::size_t>(n_);
  std::vector<double> adjacent;
  std::vector<double> counted_at(n, 0.0);
  std::vector<char> counted_bead(n, 0);
  // A genome's chromosomes: each bead's chain (empty for one chain); chain
  // links, adjacent pairs and separations exist only within a chain.
  std::vector<int> chain(contacts.chains.empty() ? 0 : n);
  for (std::size_t c = 0; c < contacts.chains.size(); ++c) {
    const std::size_t end = c + 1 < contacts.chains.size() ? static_cast<std::size_t>(contacts.chains.starts[c + 1]) : n;
    for (std::size_t b = static_cast<std::size_t>(contacts.chains.starts[c]); b < end && b < n; ++b)
      chain[b] = static_cast<int>(c);
  }
  auto same_chain = [&](int a, int b) {
    return chain.empty() || chain[static_cast<std::size_t>(a)] == chain[static_cast<std::size_t>(b)];
  };
  double trans_counted = 0.0;
  double smallest = std::numeric_limits<double>::infinity();
  double share = 1.0;
  // A chain without observed zeros (a sparse fine chain) follows its counts
  // as read.
  // The windowed pairs, or (as_read) those of the contacts, visited without
  // a copy. The windows are made afresh at each visit (one bead's row held
  // at a time) until `spread` holds them, as only listed rows need.
  bool as_read = false;
  const std::vector<Counted> to_window = counted_pairs(contacts, n_, s_.observed_zeros, share, as_read);
  std::vector<Counted> spread;
  bool held = false;
  // A short chain holds them from the first visit (at most 16 bytes a pair
  // of its beads), which saves making them again where its rows are listed.
  const bool hold_first = !as_read && n_ <= kMostLikelihoodBeads;
  auto each_pair = [&](auto&& visit) {
    if (as_read) {
      for_each_read(contacts, n_, visit);
    } else if (held) {
      for (const Counted& p : spread) visit(p.a, p.b, p.count);
    } else {
      windowed_rows(contacts, to_window, n_, s_.alpha, [&](const std::vector<Counted>& row) {
        if (hold_first) spread.insert(spread.end(), row.begin(), row.end());
        for (const Counted& p : row) visit(p.a, p.b, p.count);
      });
      held = hold_first;
    }
  };
  sparse_ = s_.observed_zeros && share < kDenseShare;
  std::size_t pair_count = 0;
  each_pair([&](int a, int b, double c) {
    ++pair_count;
    counted_bead[static_cast<std::size_t>(a)] = counted_bead[static_cast<std::size_t>(b)] = 1;
    if (!same_chain(a, b)) {
      trans_counted += 1.0;
    } else {
      if (b == a + 1) adjacent.push_back(std::pow(c, -s_.alpha));
      counted_at[static_cast<std::size_t>(b - a)] += 1.0;
    }
    smallest = std::min(smallest, c);
  });
  if (pair_count > 0) {
    if (adjacent.empty()) {
      each_pair([&](int, int, double c) { adjacent.push_back(std::pow(c, -s_.alpha)); });
    }
    scale_ = s_.link / median(std::move(adjacent));
    zero_distance_ = wish(0.5 * smallest);
  }
  // On sparse data every observed zero pushes alike, the more the fewer
  // pairs are counted (a zero there says more than a count does).
  const double sparse_zero_weight = s_.w0 * std::min(kMostZeroWeight, std::sqrt(1.0 / std::max(share, 1e-300)));
  const double counted_beads = static_cast<double>(std::count(counted_bead.begin(), counted_bead.end(), 1));
  // Sparse counts whose zeros outnumber their counted pairs by more than the
  // settings allow find their zeros near a move; all others keep them in the
  // rows (a row is read faster than the beads near a move are found: their
  // reach spans most of a chain of a few thousand beads).
  const double zero_pairs = 0.5 * counted_beads * (counted_beads - 1.0) - static_cast<double>(pair_count);
  zeros_near_ = sparse_ && zero_pairs > s_.zero_rows_per_count * static_cast<double>(pair_count) &&
                zero_pairs > s_.zero_row_pairs;
  // Where every bead of a single chromosome is counted, a row with a term
  // for every other bead is kept full: only its signed targets (every target read is a number of at
  // least 0, so its sign bit is free). A row is full when no separation it
  // spans lacks every count (dense counts), or always (sparse counts).
  const bool full_form = s_.full_rows && s_.observed_zeros && !zeros_near_ && n_ >= 2 && chain.empty() &&
                         counted_beads == static_cast<double>(n_) && std::isfinite(scale_) && scale_ > 0.0 &&
                         s_.link >= 0.0 && zero_distance_ >= 0.0;
  std::size_t first_gap = n;  // the least separation of at least 2 without a count
  if (!sparse_) {
    for (std::size_t d = 2; d < n; ++d)
      if (counted_at[d] == 0.0) {
        first_gap = d;
        break;
      }
  }
  // A long chain holds its far pairs through blocks instead (a separation
  // without a count weighs its zeros 0 there, as it has no term in a listed row).
  // Dense counts only: sparse ones keep every pair (their rows' zeros,
  // at five times the mean far wish, stretch the near chain where the far
  // pairs pull it by blocks only).
  blocked_ = full_form && !sparse_ && n_ >= s_.least_block_beads && s_.block_beads >= 1 && s_.near_blocks >= 1;
  auto full_row_of = [&](std::size_t i) { return full_form && !blocked_ && std::max(i, n - 1 - i) < first_gap; };
  full_.at.assign(n, -1);
  std::int64_t full_entries = 0;
  for (std::size_t i = 0; i < n; ++i)
    if (full_row_of(i)) {
      full_.at[i] = full_entries;
      full_entries += n_ - 1;
      ++full_rows_;
    }
  if (!as_read && full_rows_ < n_ && !blocked_ && !held) {
    // Listed rows are made from several visits of the windowed counts: they
    // are held (full rows take them as each row of windows is made).
    windowed_rows(contacts, to_window, n_, s_.alpha,
                  [&](const std::vector<Counted>& row) { spread.insert(spread.end(), row.begin(), row.end()); });
    held = true;
  }
  if (s_.observed_zeros && !zeros_near_ && !blocked_) {
    // Every pair of counted beads holds a term, in both of their rows.
    constexpr double kBytesPerEntry = sizeof(int) + 3 * sizeof(double);
    const double listed = counted_beads - static_cast<double>(full_rows_);
    const double bytes = static_cast<double>(full_entries) * sizeof(double) + listed * counted_beads * kBytesPerEntry;
    if (!fits_in_memory(bytes)) {
      std::string message = "The count cost of ";
      append_int(message, n_);
      fail(message + " beads would not fit in memory\n");
    }
  }

  // The full rows: the links and observed zeros of every pair, then the
  // counted pairs over them.
  std::vector<double> link_wish;
  if (full_rows_ > 0 || blocked_) {
    full_.zero_weight.assign(n, 0.0);
    for (std::size_t d = 1; d < n; ++d) {
      const double share_at = counted_at[d] / static_cast<double>(n - d);
      full_.zero_weight[d] = sparse_ ? sparse_zero_weight : s_.w0 * share_at;
    }
  }
  if (blocked_) {
    // The same terms, near pairs exact and far ones summed by block pair.
    const double blocks = static_cast<double>(n) / s_.block_beads + 1.0;
    const double bytes = static_cast<double>(n) * (2.0 * s_.near_blocks + 1.0) * s_.block_beads * sizeof(double) +
                         blocks * blocks * (CountBlocks::kFarBytes + sizeof(double));
    if (!fits_in_memory(bytes)) {
      std::string message = "The count cost of ";
      append_int(message, n_);
      fail(message + " beads would not fit in memory\n");
    }
    blocks_ = CountBlocks(n_, s_.block_beads, s_.near_blocks, s_.link, zero_distance_, full_.zero_weight);
    std::vector<double>().swap(full_.zero_weight);
    if (!as_read) link_wish.assign(n - 1, std::numeric_limits<double>::quiet_NaN());
    each_pair([&](int a, int b, double c) {
      const double target = wish(c);
      blocks_.add_pair(a, b, target);
      if (b == a + 1 && !link_wish.empty()) link_wish[static_cast<std::size_t>(a)] = target;
    });
    blocks_.finish();
  }
  if (full_rows_ > 0) {
    full_.reversed_zero_weight.assign(full_.zero_weight.rbegin(), full_.zero_weight.rend());
    full_.target.assign(static_cast<std::size_t>(full_entries), -zero_distance_);
    for (std::size_t i = 0; i < n; ++i) {
      if (full_.at[i] < 0) continue;
      double* row = full_.target.data() + full_.at[i];
      if (i > 0) row[i - 1] = s_.link;
      if (i + 1 < n) row[i] = s_.link;
    }
    // Windows made afresh keep their links' wishes for the stiff links below
    // (NaN: no count), which then need not make them again.
    if (!as_read && !held) link_wish.assign(n - 1, std::numeric_limits<double>::quiet_NaN());
    each_pair([&](int pa, int pb, double c) {
      const double target = wish(c);
      const std::size_t a = static_cast<std::size_t>(pa), b = static_cast<std::size_t>(pb);
      if (full_.at[a] >= 0) full_.target[static_cast<std::size_t>(full_.at[a]) + b - 1] = target;
      if (full_.at[b] >= 0) full_.target[static_cast<std::size_t>(full_.at[b]) + a] = target;
      if (b == a + 1 && !link_wish.empty()) link_wish[a] = target;
    });
  }
  // The counted pairs of each bead whose row is listed, by the other bead in
  // ascending order.
  std::vector<std::vector<std::pair<int, double>>> counted(n);
  if (full_rows_ < n_ && !blocked_) {
    each_pair([&](int a, int b, double c) {
      if (full_.at[static_cast<std::size_t>(a)] < 0) counted[static_cast<std::size_t>(a)].emplace_back(b, c);
      if (full_.at[static_cast<std::size_t>(b)] < 0) counted[static_cast<std::size_t>(b)].emplace_back(a, c);
    });
  }
  for (auto& row : counted) std::sort(row.begin(), row.end());

  // A genome's pairs at each separation within its chains, and the share of
  // counted pairs between chains (its observed zeros between chains weigh by
  // it, as those within weigh by the share at their separation).
  std::vector<double> cis_pairs_at(chain.empty() ? 0 : n, 0.0);
  double trans_share = 0.0;
  if (!chain.empty()) {
    double cis_pairs = 0.0;
    for (std::size_t c = 0; c < contacts.chains.size(); ++c) {
      const std::size_t begin = static_cast<std::size_t>(contacts.chains.starts[c]);
      const std::size_t end = c + 1 < contacts.chains.size() ? static_cast<std::size_t>(contacts.chains.starts[c + 1]) : n;
      for (std::size_t sep = 1; sep < end - begin; ++sep) cis_pairs_at[sep] += static_cast<double>(end - begin - sep);
      cis_pairs += 0.5 * static_cast<double>(end - begin) * static_cast<double>(end - begin - 1);
    }
    const double trans_pairs = 0.5 * static_cast<double>(n) * static_cast<double>(n - 1) - cis_pairs;
    trans_share = trans_pairs > 0.0 ? trans_counted / trans_pairs : 0.0;
  }
  const double kTwoSided = kTwoSidedCap;
  rows_.start.assign(n + 1, 0);
  {
    // Room for the most entries the listed rows can take (pages never
    // written stay off the resident size), so that the rows grow without
    // copies.
    std::size_t most = 0;
    for (std::size_t i = 0; i < n; ++i) {
      if (full_.at[i] >= 0) continue;
      const std::size_t listed = counted[i].size() + 2;
      most += s_.observed_zeros && !zeros_near_ && !counted[i].empty() ? n - 1
              : zeros_near_ && !counted[i].empty()                      ? 2 * listed
                                                                        : listed;
    }
    rows_.other.reserve(most);
    rows_.target.reserve(most);
    rows_.weight.reserve(most);
    rows_.cap.reserve(most);
  }
  double weights = 0.0, pair_weights = 0.0;
  auto add = [&](int other, double target, double weight, double cap) {
    rows_.other.push_back(other);
    rows_.target.push_back(target);
    rows_.weight.push_back(weight);
    rows_.cap.push_back(cap);
    weights += weight;
    if (cap != 0.0) pair_weights += weight;
  };
  if (blocked_) {
    weights += blocks_.row_weights();
    longest_link_wish_ = blocks_.longest_link_target();
  }
  for (std::size_t i = 0; i < n && !blocked_; ++i) {
    const int bead = static_cast<int>(i);
    if (full_.at[i] >= 0) {
      // Its weights in bead order, as a listed row adds them.
      const double* row = full_.target.data() + full_.at[i];
      for (std::size_t e = 0; e + 1 < n; ++e) {
        const std::size_t j = e + (e >= i ? 1 : 0);
        const std::size_t separation = j > i ? j - i : i - j;
        if (separation == 1) longest_link_wish_ = std::max(longest_link_wish_, row[e]);
        weights += std::signbit(row[e]) ? full_.zero_weight[separation] : 1.0;
      }
      rows_.start[i + 1] = static_cast<std::int64_t>(rows_.other.size());
      continue;
    }
    const auto& row = counted[i];
    auto link = [&](int other) {
      longest_link_wish_ = std::max(longest_link_wish_, s_.link);
      add(other, s_.link, 1.0, kTwoSided);
    };
    auto count = [&](int other, double c) {
      const double target = wish(c);
      if (std::abs(other - bead) == 1 && same_chain(other, bead)) longest_link_wish_ = std::max(longest_link_wish_, target);
      add(other, target, 1.0, kTwoSided);
    };
    if (s_.observed_zeros && !zeros_near_ && !row.empty()) {
      // Every other bead: its count, the link, an observed zero or nothing.
      std::size_t next = 0;
      for (int j = 0; j < n_; ++j) {
        if (j == bead) continue;
        if (next < row.size() && row[next].first == j) {
          count(j, row[next++].second);
        } else if (std::abs(j - bead) == 1 && same_chain(j, bead)) {
          link(j);
        } else if (counted_bead[static_cast<std::size_t>(j)]) {
          const std::size_t separation = static_cast<std::size_t>(std::abs(j - bead));
          const double share_at = !same_chain(j, bead) ? trans_share
                                  : chain.empty()      ? counted_at[separation] / static_cast<double>(n - separation)
                                                       : counted_at[separation] / cis_pairs_at[separation];
          if (sparse_) {
            add(j, zero_distance_, sparse_zero_weight, 0.0);
          } else if (share_at > 0.0) {
            add(j, zero_distance_, s_.w0 * share_at, 0.0);
          }
        }
      }
    } else {
      // The counted pairs, then the chain links that have no count.
      for (const auto& [j, c] : row) count(j, c);
      auto uncounted = [&](int j) {
        return !std::binary_search(row.begin(), row.end(), std::pair<int, double>(j, 0.0),
                                   [](const auto& l, const auto& r) { return l.first < r.first; });
      };
      if (bead > 0 && same_chain(bead - 1, bead) && uncounted(bead - 1)) link(bead - 1);
      if (bead + 1 < n_ && same_chain(bead + 1, bead) && uncounted(bead + 1)) link(bead + 1);
      if (zeros_near_ && !row.empty()) {
        // Its observed zeros are found near it when it moves, as a term with
        // every other counted bead; each such bead of its row takes its term
        // back.
        const std::size_t end = rows_.other.size();
        double partners = 0.0;
        for (std::size_t e = static_cast<std::size_t>(rows_.start[i]); e < end; ++e) {
          const int j = rows_.other[e];
          if (!counted_bead[static_cast<std::size_t>(j)]) continue;
          partners += 1.0;
          rows_.other.push_back(j);
          rows_.target.push_back(zero_distance_);
          rows_.weight.push_back(-sparse_zero_weight);
          rows_.cap.push_back(0.0);
        }
        weights += sparse_zero_weight * (counted_beads - 1.0 - partners);
      }
    }
    sort_row(rows_, static_cast<std::size_t>(rows_.start[i]));
    rows_.start[i + 1] = static_cast<std::int64_t>(rows_.other.size());
    std::vector<std::pair<int, double>>().swap(counted[i]);  // its pairs are in the row now
  }
  // Sparse counts hold their chain links stiff: the windowed counts of pairs
  // a few beads apart wish for about one distance, which would squeeze the
  // links. So does every link of a masked bead, which nothing else holds.
  // Such a link (its count's wish, or L) weighs kStiffLinkWeight in all: 1 in
  // the rows, the rest here.
  if (n_ >= 2) {
    link_target_.assign(n - 1, s_.link);
    link_extra_.assign(n - 1, 0.0);
    bool any = false;
    for (std::size_t i = 0; i + 1 < n; ++i) {
      const int a = static_cast<int>(i), b = a + 1;
      if (!same_chain(a, b)) {
        link_target_[i] = kNoLink;
      } else if (sparse_ || contacts.masked(a) || contacts.masked(b)) {
        link_extra_[i] = kStiffLinkWeight - 1.0;
        weights += 2.0 * link_extra_[i];
        any = true;
      }
    }
    if (any && !link_wish.empty()) {
      for (std::size_t i = 0; i + 1 < n; ++i)
        if (!std::isnan(link_wish[i])) link_target_[i] = link_wish[i];
    } else if (any) {
      each_pair([&](int a, int b, double c) {
        if (b == a + 1 && same_chain(a, b)) link_target_[static_cast<std::size_t>(a)] = wish(c);
      });
    } else {
      link_target_.clear();
      link_extra_.clear();
    }
  }
  if (s_.likelihood && sparse_ && !blocked_ && contacts.chains.empty() && n_ <= kMostLikelihoodBeads && s_.alpha > 0.0 &&
      pair_count > 0) {
    add_likelihood(contacts);
    push_in_rows_ = likelihood_.cubic() && rows_hold_likelihood_beads();
    if (push_in_rows_) {
      counted_entries_.resize(rows_.other.size());
      for (std::size_t e = 0; e < rows_.other.size(); ++e)
        counted_entries_[e] = likelihood_.counts(rows_.other[e]) ? 1.0 : 0.0;
    }
    weights += 2.0 * likelihood_.curvature_weight();
    pair_weights += 2.0 * likelihood_.curvature_weight();
  }
  if (n_ > 0) row_weight_ = std::max(weights / static_cast<double>(n_), 1e-12);
  if (n_ > 0) pair_row_weight_ = std::max(pair_weights / static_cast<double>(n_), 1e-12);
  if (s_.nucleus > 0.0 || !contacts.chains.empty()) {
    const double radius = s_.nucleus > 0.0 ? s_.nucleus : Confinement::compact_radius(n_, s_.link);
    confinement_ = Confinement(static_cast<double>((5 * n_) / 2), radius, Confinement::kWeight);
  }
  if (zeros_near_) zeros_ = ObservedZeros(zero_distance_, sparse_zero_weight, std::move(counted_bead));
  for (std::size_t i = 0; i < n; ++i)
    longest_row_ = std::max(longest_row_, full_.at[i] >= 0 ? n - 1
                                                          : static_cast<std::size_t>(rows_.start[i + 1] - rows_.start[i]));
  find_links_only();
}

void CountCost::add_likelihood(const ContactData& contacts) {
  // The counts as read, not windowed; the mean count of adjacent pairs of
  // counted beads, zeros too, is seen at the link length L: s = L lambda^alpha.
  std::vector<Counted> read;
  std::vector<char> counted(static_cast<std::size_t>(n_), 0);
  for_each_read(contacts, n_, [&](int a, int b, double c) {
    read.push_back({a, b, c});
    counted[static_cast<std::size_t>(a)] = counted[static_cast<std::size_t>(b)] = 1;
  });
  double adjacent_pairs = 0.0, adjacent_counts = 0.0;
  for (int i = 0; i + 1 < n_; ++i)
    adjacent_pairs += counted[static_cast<std::size_t>(i)] && counted[static_cast<std::size_t>(i) + 1];
  for (const Counted& p : read) adjacent_counts += p.b == p.a + 1 ? p.count : 0.0;
  const double lambda = adjacent_pairs > 0.0 && adjacent_counts > 0.0 ? adjacent_counts / adjacent_pairs : 1.0;
  likelihood_ = CountLikelihood(n_, read, std::move(counted), s_.link * std::pow(lambda, s_.alpha), 1.0 / s_.alpha,
                                kLikelihoodWeight * s_.link * s_.link, kLikelihoodNearest * s_.link);
}

bool CountCost::rows_hold_likelihood_beads() const {
  int taking_part = 0;
  for (int i = 0; i < n_; ++i) taking_part += likelihood_.counts(i);
  for (int i = 0; i < n_; ++i) {
    if (!likelihood_.counts(i) || full_.at[static_cast<std::size_t>(i)] >= 0) continue;
    // A row names each other bead at most once.
    int held = 0;
    for (std::int64_t e = rows_.start[static_cast<std::size_t>(i)]; e < rows_.start[static_cast<std::size_t>(i) + 1]; ++e)
      held += likelihood_.counts(rows_.other[static_cast<std::size_t>(e)]);
    if (held != taking_part - 1) return false;
  }
  return true;
}

bool CountCost::occupied(const Double_list& chain, int n, int index, double x, double y, double z) {
  // The cell of (x, y, z): its lattice points by their packed offsets (one
  // comparison each, which the compiler runs several at a time), its other
  // points by their coordinates.
  const bool lattice = Double_list::on_lattice(x, y, z) && std::fabs(x) < SpatialIndex::kLatticeLimit &&
                       std::fabs(y) < SpatialIndex::kLatticeLimit && std::fabs(z) < SpatialIndex::kLatticeLimit;
  bool found = false;
  auto holds = [&](const SpatialIndex::Point& p) { return p.id != index && p.id < n && p.x == x && p.y == y && p.z == z; };
  chain.index().for_each_cell_parts_around(x, y, z, 0.0, [&](const SpatialIndex::CellView& cell) {
    const std::size_t lattice_points = static_cast<std::size_t>(cell.off - cell.begin);
    const double ox = x - cell.ox, oy = y - cell.oy, oz = z - cell.oz;
    constexpr double kEdge = SpatialIndex::kCellEdge;
    if (lattice && ox >= 0 && oy >= 0 && oz >= 0 && ox < kEdge && oy < kEdge && oz < kEdge) {
      const std::uint32_t want = static_cast<std::uint32_t>(ox) | static_cast<std::uint32_t>(oy) << 8 |
                                 static_cast<std::uint32_t>(oz) << 16;
      unsigned hit = 0;
      for (std::size_t k = 0; k < lattice_points; ++k) hit |= cell.packed[k] == want;
      if (hit != 0)
        for (std::size_t k = 0; k < lattice_points; ++k) found = found || (cell.packed[k] == want && holds(cell.begin[k]));
    } else if (!lattice) {
      for (const SpatialIndex::Point* p = cell.begin; p != cell.off; ++p) found = found || holds(*p);
    }
    for (const SpatialIndex::Point* p = cell.off; p != cell.end; ++p) found = found || holds(*p);
  });
  return found;
}

// Returns an index into the whole arrays, and the end of the row when no such bead is left. If the
// row starts at 10 and holds 0, 1, 3, 7, then 3 gives 12 and 8 gives 14.
std::size_t CountCost::first_at_or_after(int bead, int other) const {
  const auto* begin = rows_.other.data() + rows_.start[static_cast<std::size_t>(bead)];
  const auto* end = rows_.other.data() + rows_.start[static_cast<std::size_t>(bead) + 1];
  return static_cast<std::size_t>(std::lower_bound(begin, end, other) - rows_.other.data());
}

CountFullRow CountCost::full_row(int bead) const {
  const std::int64_t at = full_.at[static_cast<std::size_t>(bead)];
  return CountFullRow{at < 0 ? nullptr : full_.target.data() + at, full_.zero_weight.data(),
                      full_.reversed_zero_weight.data(), bead, n_};
}

double CountCost::total(const Double_list& chain, int n) const {
  const int beads = std::min(n, n_);
  const CountRow row{rows_.other.data(), rows_.target.data(), rows_.weight.data(), rows_.cap.data()};
  const BeadPlaces places = chain.places();
  const CountRowTotal row_total = kernels().count_row_total;
  const CountFullRowTotal full_total = kernels().count_full_row_total;
  double sum = blocked_ ? blocks_.total(places, beads) : 0.0;
  for (int i = 0; i < beads && !blocked_; ++i) {
    const CountFullRow full = full_row(i);
    if (full.target != nullptr) {
      // The entries of beads i + 1 .. beads - 1.
      sum += full_total(places, full, static_cast<std::size_t>(i), static_cast<std::size_t>(beads - 1), places.at(i));
      continue;
    }
    const std::size_t end =
        beads == n_ ? static_cast<std::size_t>(rows_.start[static_cast<std::size_t>(i) + 1]) : first_at_or_after(i, beads);
    const std::size_t begin = first_at_or_after(i, i + 1);
    sum += row_total(places, row, begin, end, places.at(i));
  }
  if (!zeros_.empty()) sum += zeros_.total(chain, n);
  if (!likelihood_.empty()) sum += likelihood_.total(chain, n);
  if (!confinement_.empty()) sum += confinement_.total(chain, beads);
  if (!link_extra_.empty()) {
    for (int i = 0; i + 1 < beads; ++i) sum += link_term(i, chain.at(i), chain.at(i + 1));
  }
  return sum;
}

double CountCost::link_term(int link, const node& a, const node& b) const {
  const double target = link_target_[static_cast<std::size_t>(link)];
  const double weight = link_extra_[static_cast<std::size_t>(link)];
  if (weight == 0.0) return 0.0;
  const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  const double off = std::sqrt(dx * dx + dy * dy + dz * dz) - target;
  return weight * off * off;
}

double CountCost::link_change(const Double_list& chain, int n, int index, double x, double y, double z) const {
  node moved = chain.at(index);
  moved.x = x;
  moved.y = y;
  moved.z = z;
  double change = 0.0;
  if (index > 0) {
    const node& before = chain.at(index - 1);
    change += link_term(index - 1, before, moved) - link_term(index - 1, before, chain.at(index));
  }
  if (index + 1 < std::min(n, n_)) {
    const node& after = chain.at(index + 1);
    change += link_term(index, moved, after) - link_term(index, chain.at(index), after);
  }
  return change;
}

double CountCost::outside_rows_change(const Double_list& chain, int n, int index, double x, double y, double z) const {
  return besides_likelihood_change(chain, n, index, x, y, z) +
         (likelihood_.empty() ? 0.0 : likelihood_.change(chain, n, index, x, y, z));
}

double CountCost::besides_likelihood_change(const Double_list& chain, int n, int index, double x, double y,
                                            double z) const {
  return (zeros_.empty() ? 0.0 : zeros_.change(chain, n, index, x, y, z)) +
         (confinement_.empty() ? 0.0 : confinement_.change(chain, index, x, y, z)) +
         (link_extra_.empty() ? 0.0 : link_change(chain, n, index, x, y, z));
}

double CountCost::change(const Double_list& chain, int n, int index, double x, double y, double z) const {
  if (index < 0 || index >= n_ || index >= n) return 0.0;
  const double to[3] = {x, y, z};
  const BeadPlaces beads = chain.places();
  const CountFullRow full = full_row(index);
  if (likelihood_.counts(index) && (full.target != nullptr ? likelihood_.cubic() : push_in_rows_)) {
    // The likelihood's push from the distances the row reads: the row holds
    // every other bead taking part, and those before the n-th lie in [begin, end).
    double push = 0.0, rows = 0.0;
    if (full.target != nullptr) {
      rows = kernels().count_full_row_push_change(beads, full, 0, static_cast<std::size_t>(std::min(n, n_) - 1), to,
                                                  beads.at(index), likelihood_.row_push(), &push);
    } else {
      const CountRow row{rows_.other.data(), rows_.target.data(), rows_.weight.data(), rows_.cap.data()};
      const std::size_t begin = static_cast<std::size_t>(rows_.start[static_cast<std::size_t>(index)]);
      const std::size_t end = n >= n_ ? static_cast<std::size_t>(rows_.start[static_cast<std::size_t>(index) + 1])
                                      : first_at_or_after(index, n);
      CountRowPush push_by_entry = likelihood_.row_push();
      push_by_entry.counted_entries = counted_entries_.data();
      rows = kernels().count_row_push_change(beads, row, begin, end, to, beads.at(index), push_by_entry, &push);
    }
    return rows + (besides_likelihood_change(chain, n, index, x, y, z) +
                   (push + likelihood_.pull_change(chain, n, index, x, y, z)));
  }
  const double zeros = outside_rows_change(chain, n, index, x, y, z);
  if (blocked_) return blocks_.change(beads, n, blocks_.block_sums(beads, n), index, beads.at(index), to) + zeros;
  if (n >= n_ && links_only(index)) return links_change(beads, index, to) + zeros;
  if (full.target != nullptr) {
    // The entries of the beads before the n-th.
    return kernels().count_full_row_change(beads, full, 0, static_cast<std::size_t>(std::min(n, n_) - 1), to,
                                           beads.at(index)) +
           zeros;
  }
  const CountRow row{rows_.other.data(), rows_.target.data(), rows_.weight.data(), rows_.cap.data()};
  const std::size_t begin = static_cast<std::size_t>(rows_.start[static_cast<std::size_t>(index)]);
  const std::size_t end = n >= n_ ? static_cast<std::size_t>(rows_.start[static_cast<std::size_t>(index) + 1])
                                  : first_at_or_after(index, n);
  return kernels().count_row_change(beads, row, begin, end, to, beads.at(index)) + zeros;
}

double CountCost::links_change(const BeadPlaces& beads, int index, const double to[3]) const {
  // count_row_change's arithmetic for one or two entries: each in its own
  // lane, lanes added as (0 + 1) + (2 + 3).
  const double* from = beads.at(index);
  auto link = [&](int other) {
    const double* o = beads.at(other);
    auto capped_square = [&](const double* p) {
      const double dx = o[0] - p[0], dy = o[1] - p[1], dz = o[2] - p[2];
      const double v = std::min(std::sqrt(dx * dx + dy * dy + dz * dz) - s_.link, kTwoSidedCap);
      return v * v;
    };
    return 1.0 * (capped_square(to) - capped_square(from));
  };
  double lanes[4] = {0.0, 0.0, 0.0, 0.0};
  int lane = 0;
  if (index > 0) lanes[lane++] += link(index - 1);
  if (index + 1 < n_) lanes[lane] += link(index + 1);
  return (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
}

void CountCost::find_links_only() {
  // A row of the chain links alone: L, weight 1, no cap, to the beads before and after.
  links_only_.assign(static_cast<std::size_t>(n_), 0);
  for (int i = 0; i < n_ && !blocked_; ++i) {
    if (full_.at[static_cast<std::size_t>(i)] >= 0) continue;
    const std::size_t begin = static_cast<std::size_t>(rows_.start[static_cast<std::size_t>(i)]);
    const std::size_t end = static_cast<std::size_t>(rows_.start[static_cast<std::size_t>(i) + 1]);
    std::size_t e = begin;
    bool links = true;
    for (int other : {i - 1, i + 1}) {
      if (other < 0 || other >= n_) continue;
      links = links && e < end && rows_.other[e] == other && rows_.target[e] == s_.link && rows_.weight[e] == 1.0 &&
              rows_.cap[e] == kTwoSidedCap;
      ++e;
    }
    links_only_[static_cast<std::size_t>(i)] = links && e == end;
  }
}

double CountCost::row_terms(const BeadPlaces& places, const std::vector<double>& columns, int bead, const double at[3],
                            double* terms) const {
  const CountFullRow full = full_row(bead);
  if (full.target != nullptr) {
    const std::size_t n = static_cast<std::size_t>(n_);
    const BeadColumns beads{columns.data(), columns.data() + n, columns.data() + 2 * n};
    return kernels().count_full_row_column_terms(beads, full, 0, n - 1, at, terms);
  }
  const CountRow row{rows_.other.data(), rows_.target.data(), rows_.weight.data(), rows_.cap.data()};
  return kernels().count_row_terms(places, row, static_cast<std::size_t>(rows_.start[static_cast<std::size_t>(bead)]),
                                   static_cast<std::size_t>(rows_.start[static_cast<std::size_t>(bead) + 1]), at, terms);
}

void CountCost::recount(const Double_list& chain, KeptTotal& kept) const {
  const BeadPlaces places = chain.places();
  kept.row_sums.resize(static_cast<std::size_t>(n_));
  kept.now_terms.resize(longest_row_);
  kept.was_terms.resize(longest_row_);
  const std::size_t n = static_cast<std::size_t>(n_);
  kept.columns.resize(3 * n);
  for (std::size_t i = 0; i < n; ++i) {
    const node& b = chain.at(static_cast<int>(i));
    kept.columns[i] = b.x;
    kept.columns[n + i] = b.y;
    kept.columns[2 * n + i] = b.z;
  }
  for (int i = 0; i < n_; ++i)
    kept.row_sums[static_cast<std::size_t>(i)] = row_terms(places, kept.columns, i, places.at(i), kept.now_terms.data());
  kept.total = total(chain, n_);
  kept.moves_since_full = 0;
  kept.version = chain.version();
  kept.sums_of = this;
}

void CountCost::add_to_other_rows(int bead, const double* now, const double* was, std::vector<double>& sums) const {
  const std::size_t i = static_cast<std::size_t>(bead);
  if (full_.at[i] >= 0) {
    // Entry e is the pair with bead e + (e >= bead).
    for (std::size_t e = 0; e < i; ++e) sums[e] += now[e] - was[e];
    for (std::size_t e = i; e + 1 < static_cast<std::size_t>(n_); ++e) sums[e + 1] += now[e] - was[e];
    return;
  }
  const std::size_t begin = static_cast<std::size_t>(rows_.start[i]), end = static_cast<std::size_t>(rows_.start[i + 1]);
  for (std::size_t e = begin; e < end; ++e)
    sums[static_cast<std::size_t>(rows_.other[e])] += now[e - begin] - was[e - begin];
}

MoveScore CountCost::score(const Double_list& chain, int n, int index, double x, double y, double z,
                           KeptTotal& kept) const {
  // A part of the chain (fewer beads than the cost's) is scored as by any cost.
  if (n < n_ || index < 0 || index >= n_) return ChainCost::score(chain, n, index, x, y, z, kept);
  if (blocked_) return block_score(chain, index, x, y, z, kept);
  if (2 * full_rows_ < n_) {
    // Mostly listed rows: the change read from the row at both places (their
    // other beads are gathered one by one, which costs more than the second
    // square root the kept sums would save).
    keep_listed_up(chain, n, kept);
    return {kept.total, kept.total + change(chain, n, index, x, y, z)};
  }
  keep_full_up(chain, n, kept);
  const node& from = chain.at(index);
  kept.note_scored(index, from, x, y, z);
  kept.scored_sum = row_terms(chain.places(), kept.columns, index, kept.scored_to, kept.now_terms.data());
  const double change = (kept.scored_sum - kept.row_sums[static_cast<std::size_t>(index)]) +
                        outside_rows_change(chain, n, index, x, y, z);
  return {kept.total, kept.total + change};
}

void CountCost::keep_listed_up(const Double_list& chain, int n, KeptTotal& kept) const {
  if (kept.version != chain.version() || kept.sums_of != this || kept.moves_since_full >= kRecountTrials * n) {
    kept.total = total(chain, n);
    kept.moves_since_full = 0;
    kept.row_sums.clear();
    kept.sums_of = this;
  }
  ++kept.moves_since_full;
}

void CountCost::keep_full_up(const Double_list& chain, int n, KeptTotal& kept) const {
  if (kept.version != chain.version() || kept.sums_of != this || kept.row_sums.size() != static_cast<std::size_t>(n_) ||
      kept.moves_since_full >= kRecountTrials * n)
    recount(chain, kept);
  ++kept.moves_since_full;
}

double CountCost::kept_cost(const Double_list& chain, int n, int index, KeptTotal& kept) const {
  // A move onto the bead's own place changes nothing: the old cost is the
  // kept total (T + 0 is T), its row unread.
  if (n < n_ || index < 0 || index >= n_ || blocked_) return ChainCost::kept_cost(chain, n, index, kept);
  if (2 * full_rows_ < n_) {
    keep_listed_up(chain, n, kept);
  } else {
    keep_full_up(chain, n, kept);
  }
  return kept.total;
}

MoveScore CountCost::score_known(const Double_list& chain, int n, int index, double x, double y, double z,
                                 KeptTotal& kept, double change) const {
  // Listed rows: score() is the kept total and the change.
  if (n < n_ || index < 0 || index >= n_ || blocked_ || 2 * full_rows_ >= n_)
    return score(chain, n, index, x, y, z, kept);
  keep_listed_up(chain, n, kept);
  return {kept.total, kept.total + change};
}

MoveScore CountCost::block_score(const Double_list& chain, int index, double x, double y, double z,
                                 KeptTotal& kept) const {
  // Kept with the total: the blocks' coordinate sums and each block's sum
  // of far terms (row_sums). A trial reads its block's far terms at the
  // moved centroid only; a kept move adds the change of each of them to the
  // other block's sum and its step to its block's sums.
  const BeadPlaces places = chain.places();
  const std::size_t blocks = static_cast<std::size_t>(blocks_.block_count());
  if (kept.version != chain.version() || kept.sums_of != this || kept.block_sums.size() != CountBlocks::kSums * blocks ||
      kept.row_sums.size() != blocks || kept.moves_since_full >= kRecountTrials * n_) {
    kept.total = total(chain, n_);
    kept.block_sums = blocks_.block_sums(places, n_);
    kept.row_sums.resize(blocks);
    kept.now_terms.resize(blocks);
    kept.was_terms.resize(blocks);
    const double still[3] = {0.0, 0.0, 0.0};
    for (std::size_t b = 0; b < blocks; ++b) {
      double at[3];
      blocks_.centre(kept.block_sums, static_cast<int>(b), still, at);
      kept.row_sums[b] = blocks_.far_terms(kept.block_sums, static_cast<int>(b), at, kept.was_terms.data());
    }
    kept.moves_since_full = 0;
    kept.sums_of = this;
    kept.version = chain.version();
  }
  ++kept.moves_since_full;
  const node& from = chain.at(index);
  kept.note_scored(index, from, x, y, z);
  const double step[3] = {x - from.x, y - from.y, z - from.z};
  const int block = blocks_.block_of(index);
  double at[3];
  blocks_.centre(kept.block_sums, block, step, at);
  kept.scored_sum = blocks_.far_terms(kept.block_sums, block, at, kept.now_terms.data());
  const double change = blocks_.near_change(places, index, kept.scored_from, kept.scored_to) +
                        (kept.scored_sum - kept.row_sums[static_cast<std::size_t>(block)]) +
                        outside_rows_change(chain, n_, index, x, y, z);
  return {kept.total, kept.total + change};
}

void CountCost::keep(const Double_list& chain, double current, KeptTotal& kept) const {
  if (blocked_ && chain.version() != kept.version) {
    const int bead = kept.scored;
    const bool made = bead >= 0 && chain.version() == kept.version + 1 && chain.at(bead).x == kept.scored_to[0] &&
                      chain.at(bead).y == kept.scored_to[1] && chain.at(bead).z == kept.scored_to[2];
    if (made && !kept.block_sums.empty()) {
      const int block = blocks_.block_of(bead);
      const double still[3] = {0.0, 0.0, 0.0};
      double at[3];
      blocks_.centre(kept.block_sums, block, still, at);
      blocks_.far_terms(kept.block_sums, block, at, kept.was_terms.data());
      for (std::size_t b = 0; b < kept.row_sums.size(); ++b) kept.row_sums[b] += kept.now_terms[b] - kept.was_terms[b];
      kept.row_sums[static_cast<std::size_t>(block)] = kept.scored_sum;
      double* sums = kept.block_sums.data() + CountBlocks::kSums * static_cast<std::size_t>(block);
      for (int c = 0; c < 3; ++c) sums[c] += kept.scored_to[c] - kept.scored_from[c];
    } else {
      kept.block_sums.clear();  // recounted at the next trial
    }
  } else if (chain.version() != kept.version) {
    const int bead = kept.scored;
    const bool made = bead >= 0 && chain.version() == kept.version + 1 && chain.at(bead).x == kept.scored_to[0] &&
                      chain.at(bead).y == kept.scored_to[1] && chain.at(bead).z == kept.scored_to[2];
    if (made && !kept.row_sums.empty()) {
      row_terms(chain.places(), kept.columns, bead, kept.scored_from, kept.was_terms.data());
      add_to_other_rows(bead, kept.now_terms.data(), kept.was_terms.data(), kept.row_sums);
      kept.row_sums[static_cast<std::size_t>(bead)] = kept.scored_sum;
      const std::size_t n = static_cast<std::size_t>(n_), b = static_cast<std::size_t>(bead);
      kept.columns[b] = kept.scored_to[0];
      kept.columns[n + b] = kept.scored_to[1];
      kept.columns[2 * n + b] = kept.scored_to[2];
    } else {
      kept.row_sums.clear();  // recounted at the next trial
    }
  }
  kept.scored = -1;
  kept.total = current;
  kept.version = chain.version();
}
