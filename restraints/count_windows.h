// The counts of sparse contacts averaged over windows of neighbouring pairs:
// each pair (a, b) takes the mean count of the pairs within a square window
// around it, as wide as it takes to hold about one counted pair at its
// separation: none near the diagonal, where nearly every pair is counted, up
// to 15 x 15 pairs far from it. A pair whose window holds no count stays
// uncounted (an observed zero of the count cost).
#pragma once

#include <functional>
#include <vector>

struct WindowedCount {
  int a, b;  // beads, a < b
  double count;
};

namespace count_windows {
// The largest half-width of a window.
inline constexpr int kWidest = 7;
// The largest half-width for the wish exponent alpha: the wish of a count
// spread over a window grows as its pairs to the power alpha, so a steeper
// wish takes a narrower window, as far as what the widest window gives at
// alpha 1/3 (a wish 225^(1/3) = 6.1 times that of the count itself), and at
// least 3 x 3 pairs.
int widest_for(double alpha);
// A window is as narrow as holds at least this many counted pairs, as the
// share of counted pairs at the separations it spans has it.
inline constexpr double kCountsPerWindow = 1.0;
}  // namespace count_windows

// The half-width of the window at each separation 0..n-1 (0 at separation 0)
// of the counted pairs `read` of beads 0..n-1 (each pair once), at most `widest`.
std::vector<int> window_half_widths(const std::vector<WindowedCount>& read, int n, int widest);

// The windowed counts of `read` (pairs a < b of beads 0..n-1, each once),
// sorted by a, then b: a pair's count is the sum of the counts within its
// window over the number of pairs a' < b' of 0..n-1 there. `takes(a, b, r)`
// says whether the pair (a, b) takes a share of the count r (false: a masked
// bead, or another chromosome than r's).
std::vector<WindowedCount> windowed_counts(const std::vector<WindowedCount>& read, int n, int widest,
                                           const std::function<bool(int, int, const WindowedCount&)>& takes);
// The same windowed counts one bead's row at a time: visit(row) for each bead
// a with any, `row` its pairs (a, b) by b, rows by a (the order and the bits
// of windowed_counts), only that row held.
void for_each_windowed_row(const std::vector<WindowedCount>& read, int n, int widest,
                           const std::function<bool(int, int, const WindowedCount&)>& takes,
                           const std::function<void(const std::vector<WindowedCount>&)>& visit);
