// Windowed counts (see count_windows.h): each count is handed to every pair
// whose window holds it, divided by the number of pairs in that window, and
// the shares are summed pair by pair in sorted order, so that the figures do
// not depend on the order of the file's lines.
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

std::vector<WindowedCount> windowed_counts(const std::vector<WindowedCount>& read, int n, int widest,
                                           const std::function<bool(int, int, const WindowedCount&)>& takes) {
  const std::vector<int> half = window_half_widths(read, n, widest);
  int reach = 0;  // the widest window of any separation
  for (int k : half) reach = std::max(reach, k);
  std::vector<WindowedCount> handed;
  for (const WindowedCount& r : read) {
    for (int da = -reach; da <= reach; ++da) {
      for (int db = -reach; db <= reach; ++db) {
        const int a = r.a + da, b = r.b + db;
        if (a < 0 || b >= n || a >= b) continue;
        const int k = half[static_cast<std::size_t>(b - a)];
        if (std::abs(da) > k || std::abs(db) > k || !takes(a, b, r)) continue;
        handed.push_back({a, b, r.count / window_pairs(a, b, k, n)});
      }
    }
  }
  std::sort(handed.begin(), handed.end(),
            [](const WindowedCount& l, const WindowedCount& r) {
              return l.a != r.a ? l.a < r.a : l.b != r.b ? l.b < r.b : l.count < r.count;
            });
  std::size_t kept = 0;
  for (std::size_t k = 0; k < handed.size(); ++k) {
    if (kept > 0 && handed[kept - 1].a == handed[k].a && handed[kept - 1].b == handed[k].b) {
      handed[kept - 1].count += handed[k].count;
    } else {
      handed[kept++] = handed[k];
    }
  }
  handed.resize(kept);
  return handed;
}
