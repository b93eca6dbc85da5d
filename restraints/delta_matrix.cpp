// The delta matrix (see delta_matrix.h). Two exact shortcuts keep it fast:
// a term that underflows to 0 adds nothing, so only list entries within the
// kernel's reach of a pair are visited (still in list order), and all terms
// are non-negative, so a running sum that reaches 1 settles the entry at 1.
#include "restraints/delta_matrix.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace {

constexpr long long kTableLimit = 1 << 20;  // most tabulated terms (8 MB)

long long integer_sqrt(long long x) {
  if (x <= 0) return 0;
  long long r = static_cast<long long>(std::sqrt(static_cast<double>(x)));
  while (r > 0 && r * r > x) --r;
  while ((r + 1) * (r + 1) <= x) ++r;
  return r;
}

bool finite_positive(double w) { return w > 0.0 && std::isfinite(w); }

// A row of the contact list within reach of the row being filled: its
// squared row distance, the column distance within reach, and a cursor into
// its columns that only moves forward; for the filling in lanes, its terms
// by column distance (see Spread).
struct WindowRow {
  long long row_d2, across;
  const int* next;  // first column not yet passed
  const int* end;
  const double* spread;  // Spread::row of the row distance
};

constexpr int kLanes = 16;  // pairs of a row summed side by side
constexpr double kSettled = 1.0;  // a sum that takes no more terms
constexpr long long kSpreadLimit = 1 << 20;  // most doubles the spread tables hold (8 MB)

// For each row distance dr within the reach, the term of each column
// distance dc, table[dr^2 + dc^2] within the reach and exactly 0 beyond it,
// laid out from dc = -centre to centre with centre = reach + kLanes: kLanes
// consecutive pairs of a row then read the terms of one entry as kLanes
// consecutive values.
struct Spread {
  long long centre = 0, width = 0;
  std::vector<double> terms;

  Spread(const DeltaKernel& kernel, long long reach) : centre(reach + kLanes), width(2 * centre + 1) {
    terms.assign(static_cast<std::size_t>((reach + 1) * width), 0.0);
    for (long long dr = 0; dr <= reach; ++dr) {
      const long long across = integer_sqrt(kernel.reach2() - dr * dr);
      for (long long dc = -across; dc <= across; ++dc)
        terms[static_cast<std::size_t>(dr * width + centre + dc)] = kernel.term(dr * dr + dc * dc);
    }
  }
  const double* row(long long dr) const { return terms.data() + (dr < 0 ? -dr : dr) * width; }
};

// Fills the pairs (i, j), j > i, of row i that some entry reaches (`cover`,
// a difference array over j) and that are not contacts, kLanes consecutive j
// at a time: each pair's sum takes the same terms in the same order as one
// at a time (window rows, then columns, ascending), and an entry beyond a
// pair's reach adds an exact 0 to it instead of being passed over (a sum is
// never -0, so adding +0 keeps its bits). A pair whose sum reaches 1 may
// take further terms, none negative, and is still capped at 1; the lanes
// stop once every pair filled is settled.
void add_row_in_lanes(const Spread& spread, int i, int n, const std::vector<int>& cover,
                      const std::vector<double>& crow, std::vector<WindowRow>& window, Matrix& delta) {
  int depth = 0;
  for (int j0 = i + 1; j0 < n; j0 += kLanes) {
    const int count = std::min(kLanes, n - j0);
    unsigned filled = 0;
    for (int l = 0; l < count; ++l) {
      depth += cover[static_cast<std::size_t>(j0 + l)];
      if (depth != 0 && crow[static_cast<std::size_t>(j0 + l)] == 0.0) filled |= 1u << l;
    }
    if (filled == 0) continue;
    // The lanes of pairs not filled start settled (their sums are dropped).
    double sum[kLanes];
    for (int l = 0; l < kLanes; ++l) sum[l] = filled >> l & 1u ? 0.0 : kSettled;
    for (WindowRow& w : window) {
      while (w.next != w.end && *w.next < j0 - w.across) ++w.next;
      const long long last = j0 + count - 1 + w.across;
      // The term of entry q for pair j0 + l sits at centre + (j0 + l - q).
      const double* at_j0 = w.spread + spread.centre + j0;
      for (const int* q = w.next; q != w.end && *q <= last; ++q) {
        const double* terms = at_j0 - *q;
        for (int l = 0; l < kLanes; ++l) sum[l] += terms[l];
      }
      bool open = false;
      for (int l = 0; l < kLanes; ++l) open |= sum[l] < 1.0;
      if (!open) break;
    }
    for (int l = 0; l < count; ++l) {
      if (!(filled >> l & 1u)) continue;
      const double v = sum[l] >= 1.0 ? 1.0 : sum[l];
      const std::size_t j = static_cast<std::size_t>(j0 + l);
      delta[static_cast<std::size_t>(i)][j] = v;
      delta[j][static_cast<std::size_t>(i)] = v;
    }
  }
}

}  // namespace

DeltaKernel::DeltaKernel(double width, long long largest_d2) : width_(width), reach2_(largest_d2) {
  if (width == 0.0 && !std::signbit(width)) {
    reach2_ = 0;  // every term of a positive distance is exp(-inf) = 0
  } else if (finite_positive(width) && std::ceil(800.0 * width) + 1.0 < static_cast<double>(largest_d2)) {
    // exp(-(d2 / w)) falls with d2 and is 0 from some point on; find it.
    long long high = static_cast<long long>(std::ceil(800.0 * width)) + 1;
    {
      long long low = 0;  // compute(low) > 0, compute(high) == 0
      while (high - low > 1) {
        long long mid = low + (high - low) / 2;
        if (compute(mid) > 0.0) low = mid;
        else high = mid;
      }
      reach2_ = low;
    }
  }
  long long tabulated = std::min(reach2_, kTableLimit) + 1;
  table_.resize(static_cast<std::size_t>(std::max(tabulated, 1LL)));
  for (std::size_t d2 = 0; d2 < table_.size(); ++d2) table_[d2] = compute(static_cast<long long>(d2));
}

double DeltaKernel::compute(long long d2) const { return std::exp(-(static_cast<double>(d2) / width_)); }

double delta_value(const ContactList& list, const DeltaKernel& kernel, int i, int j) {
  const long long reach2 = kernel.reach2();
  const long long reach = integer_sqrt(reach2);
  const std::vector<int>& rows = list.rows();
  double sum = 0.0;
  for (std::size_t k = list.first_row_at_or_after(static_cast<int>(std::max<long long>(0, i - reach)));
       k < rows.size() && rows[k] <= i + reach; ++k) {
    long long dr = rows[k] - i;
    long long row_d2 = dr * dr;
    long long across = integer_sqrt(reach2 - row_d2);
    std::span<const int> cols = list.columns_of(k);
    auto q = std::lower_bound(cols.begin(), cols.end(), static_cast<long long>(j) - across,
                              [](int col, long long bound) { return col < bound; });
    for (; q != cols.end() && *q <= j + across; ++q) {
      long long dc = *q - j;
      sum += kernel.term(row_d2 + dc * dc);
      if (!(sum < 1.0)) return sum >= 1.0 ? 1.0 : sum;  // settled at 1, or not a number for good
    }
  }
  return sum;
}

Matrix calculate_t1(double size, const Matrix& contacts, double width) {
  const int n = static_cast<int>(size);
  Matrix delta(static_cast<std::size_t>(n), std::vector<double>(static_cast<std::size_t>(n), 0.0));
  if (n == 0) return delta;
  ContactList list = ContactList::from_matrix(contacts);
  if (list.entry_count() == 0) return delta;
  const long long largest = 2LL * (n - 1) * (n - 1);
  DeltaKernel kernel(width, largest);
  const long long reach2 = kernel.reach2();
  const long long reach = integer_sqrt(reach2);
  const std::vector<int>& rows = list.rows();

  // Row by row: mark the columns within reach of some entry (a difference
  // array of intervals), then evaluate only those pairs; the others are 0.
  // The rows of the list within reach of row i form a window; each keeps a
  // cursor into its columns that only moves forward as j grows.
  // kLanes pairs of a row at a time where every term within reach is
  // tabulated and the spread tables stay small.
  const bool lanes = static_cast<long long>(kernel.table().size()) > reach2 &&
                     (reach + 1) * (2 * (reach + kLanes) + 1) <= kSpreadLimit;
  const Spread spread(kernel, lanes ? reach : -1);
  std::vector<WindowRow> window;
  std::vector<int> cover(static_cast<std::size_t>(n) + 1);
  for (int i = 0; i < n; ++i) {
    std::fill(cover.begin(), cover.end(), 0);
    window.clear();
    bool any = false;
    for (std::size_t k = list.first_row_at_or_after(static_cast<int>(std::max<long long>(0, i - reach)));
         k < rows.size() && rows[k] <= i + reach; ++k) {
      long long dr = rows[k] - i;
      long long across = integer_sqrt(reach2 - dr * dr);
      std::span<const int> cols = list.columns_of(k);
      window.push_back(WindowRow{dr * dr, across, cols.data(), cols.data() + cols.size(), lanes ? spread.row(dr) : nullptr});
      for (int q : cols) {
        long long from = std::max<long long>(i + 1, q - across);
        long long to = std::min<long long>(n - 1, q + across);
        if (from > to) continue;
        ++cover[static_cast<std::size_t>(from)];
        --cover[static_cast<std::size_t>(to + 1)];
        any = true;
      }
    }
    if (!any) continue;
    const std::vector<double>& crow = contacts[static_cast<std::size_t>(i)];
    if (lanes) {
      add_row_in_lanes(spread, i, n, cover, crow, window, delta);
      continue;
    }
    int depth = 0;
    for (int j = i + 1; j < n; ++j) {
      depth += cover[static_cast<std::size_t>(j)];
      if (depth == 0 || crow[static_cast<std::size_t>(j)] != 0.0) continue;
      // The sum over the entries within reach, in list order (rows, then
      // columns, ascending), stopping once it is settled.
      double sum = 0.0;
      for (WindowRow& w : window) {
        while (w.next != w.end && *w.next < j - w.across) ++w.next;
        for (const int* q = w.next; q != w.end && *q <= j + w.across; ++q) {
          long long dc = *q - j;
          sum += kernel.term(w.row_d2 + dc * dc);
        }
        if (!(sum < 1.0)) break;
      }
      double v = sum >= 1.0 ? 1.0 : sum;
      delta[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = v;
      delta[static_cast<std::size_t>(j)][static_cast<std::size_t>(i)] = v;
    }
  }
  return delta;
}

std::vector<std::pair<int, int>> capped_delta_pairs(const ContactList& list, double width) {
  std::vector<std::pair<int, int>> capped;
  const int n = list.bead_count();
  if (list.entry_count() == 0 || n < 2) return capped;
  const long long largest = 2LL * (n - 1) * (n - 1);
  DeltaKernel kernel(width, largest);
  // A pair whose nearest entry lies at d has S <= E exp(-d^2 / w); beyond
  // d^2 = w (ln E + 1) that stays below 1/e, so such pairs cannot be capped.
  const double entries = static_cast<double>(list.entry_count());
  const double bound2 = std::ceil(width * (std::log(entries) + 1.0));
  const long long near2 = bound2 < static_cast<double>(largest) ? static_cast<long long>(bound2) : largest;
  const long long near = integer_sqrt(near2);
  std::unordered_set<unsigned long long> seen;
  const std::vector<int>& rows = list.rows();
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const int p = rows[k];
    for (int q : list.columns_of(k)) {
      for (long long i = std::max<long long>(0, p - near); i <= std::min<long long>(n - 1, p + near); ++i) {
        long long across = integer_sqrt(near2 - (i - p) * (i - p));
        for (long long j = std::max<long long>(i + 1, q - across); j <= std::min<long long>(n - 1, q + across); ++j) {
          unsigned long long key = (static_cast<unsigned long long>(i) << 32) | static_cast<unsigned long long>(j);
          if (!seen.insert(key).second) continue;
          int a = static_cast<int>(i), b = static_cast<int>(j);
          if (list.contains(a, b)) continue;
          if (delta_value(list, kernel, a, b) == 1.0) capped.emplace_back(a, b);
        }
      }
    }
  }
  std::sort(capped.begin(), capped.end());
  return capped;
}
