// Windowed counts (see count_windows.h): each count is handed to every pair
// whose window holds it, divided by the number of pairs in that window. The
// pairs are made one bead's row at a time, from the counts sorted by bead, so
// a caller that takes them row by row holds one row (windowed_counts: the
// result and one row), and the shares of a pair are summed in one order
// whatever the order of the file's lines.
#include "restraints/count_windows.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

int count_windows::widest_for(double alpha) {
  int k = kWidest;
  if (alpha > 1.0 / 3.0) {
    const double most = std::pow(2.0 * kWidest + 1.0, 2.0 / (3.0 * alpha));  // pairs of the widest window
    while (k > 1 && (2.0 * k + 1.0) * (2.0 * k + 1.0) > most) --k;
  }
  return k;
}

std::vector<int> window_half_widths(const std::vector<WindowedCount>& read, int n, int widest) {
  using count_windows::kCountsPerWindow;
  const std::size_t size = static_cast<std::size_t>(std::max(n, 1));
  // Counted pairs and all pairs at separations below s (prefix sums).
  std::vector<double> counted(size + 1, 0.0), pairs(size + 1, 0.0);
  std::vector<double> at(size, 0.0);
  for (const WindowedCount& r : read) at[static_cast<std::size_t>(r.b - r.a)] += 1.0;
  for (std::size_t s = 0; s < size; ++s) {
    counted[s + 1] = counted[s] + (s > 0 ? at[s] : 0.0);
    pairs[s + 1] = pairs[s] + (s > 0 ? static_cast<double>(size - s) : 0.0);
  }
  std::vector<int> half(size, 0);
  for (int s = 1; s < n; ++s) {
    int k = 0;
    for (; k < widest; ++k) {
      // The separations a window of half-width k spans: s - 2k to s + 2k.
      const std::size_t lo = static_cast<std::size_t>(std::max(1, s - 2 * k));
      const std::size_t hi = static_cast<std::size_t>(std::min(n - 1, s + 2 * k));
      const double share = (counted[hi + 1] - counted[lo]) / (pairs[hi + 1] - pairs[lo]);
      const double side = 2.0 * k + 1.0;
      if (side * side * share >= kCountsPerWindow) break;
    }
    half[static_cast<std::size_t>(s)] = k;
  }
  return half;
}

namespace {

// The pairs a' < b' of beads 0..n-1 within half-width k of (a, b).
double window_pairs(int a, int b, int k, int n) {
  double pairs = 0.0;
  for (int x = std::max(0, a - k); x <= std::min(n - 1, a + k); ++x) {
    const int lo = std::max(b - k, x + 1), hi = std::min(b + k, n - 1);
    pairs += std::max(0, hi - lo + 1);
  }
  return pairs;
}

}  // namespace

void for_each_windowed_row(const std::vector<WindowedCount>& read, int n, int widest,
                           const std::function<bool(int, int, const WindowedCount&)>& takes,
                           const std::function<void(const std::vector<WindowedCount>&)>& visit) {
  const std::vector<int> half = window_half_widths(read, n, widest);
  int reach = 0;  // the widest window of any separation
  for (int k : half) reach = std::max(reach, k);
  // The counts by bead a, then b, and where each bead's counts begin.
  std::vector<WindowedCount> sorted = read;
  std::sort(sorted.begin(), sorted.end(),
            [](const WindowedCount& l, const WindowedCount& r) { return l.a != r.a ? l.a < r.a : l.b < r.b; });
  const std::size_t beads = static_cast<std::size_t>(std::max(n, 0));
  std::vector<std::size_t> first(beads + 1, 0);
  for (const WindowedCount& r : sorted) ++first[static_cast<std::size_t>(r.a) + 1];
  for (std::size_t i = 0; i < beads; ++i) first[i + 1] += first[i];
  // One row of pairs (a, b) at a time, its shares summed in the order of
  // the sorted counts.
  std::vector<WindowedCount> windowed;
  std::vector<double> row(beads, 0.0);
  std::vector<int> touched;
  for (int a = 0; a < n; ++a) {
    const std::size_t from = first[static_cast<std::size_t>(std::max(0, a - reach))];
    const std::size_t to = first[static_cast<std::size_t>(std::min(n - 1, a + reach)) + 1];
    for (std::size_t e = from; e < to; ++e) {
      const WindowedCount& r = sorted[e];
      const int da = a - r.a;
      for (int b = std::max(a + 1, r.b - reach); b <= std::min(n - 1, r.b + reach); ++b) {
        const int k = half[static_cast<std::size_t>(b - a)];
        if (std::abs(da) > k || std::abs(b - r.b) > k || !takes(a, b, r)) continue;
        double& share = row[static_cast<std::size_t>(b)];
        if (share == 0.0) touched.push_back(b);
        share += r.count / window_pairs(a, b, k, n);
      }
    }
    if (touched.empty()) continue;
    std::sort(touched.begin(), touched.end());
    windowed.clear();
    for (int b : touched) {
      windowed.push_back({a, b, row[static_cast<std::size_t>(b)]});
      row[static_cast<std::size_t>(b)] = 0.0;
    }
    touched.clear();
    visit(windowed);
  }
}

std::vector<WindowedCount> windowed_counts(const std::vector<WindowedCount>& read, int n, int widest,
                                           const std::function<bool(int, int, const WindowedCount&)>& takes) {
  std::vector<WindowedCount> windowed;
  for_each_windowed_row(read, n, widest, takes,
                        [&](const std::vector<WindowedCount>& row) { windowed.insert(windowed.end(), row.begin(), row.end()); });
  return windowed;
}
