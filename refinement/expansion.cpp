// The resolution expansion: Simulation::expand_list scales the 500 kb chain
// and grows every segment between two scaled coarse beads into fine beads,
// each drawn from the lattice points near the previous bead that lie closer to
// the segment's end, or put on the straight line toward it when none fits.
// The spacing tests look only at nearby beads through spatial indexes.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "lattice/spatial_index.h"
#include "run/number_format.h"
#include "run/output.h"
#include "run/simulation.h"

namespace {

constexpr double kSpread = 3.1622776601683795;  // sqrt 10: reach of a new bead, and its longest link
constexpr int kDrawsPerCandidate = 10;
constexpr int kRecent = 12;  // beads before the last one tried first by the spacing tests

double distance(double ax, double ay, double az, double bx, double by, double bz) {
  double dx = ax - bx, dy = ay - by, dz = az - bz;
  return std::sqrt((dx * dx + dy * dy) + dz * dz);
}

bool too_close(double d) { return d < kMinDistance || d == kForbiddenDistance; }

// too_close of the distance whose square is d2: the square root is taken only
// near 2 and near 2 sqrt 2, where rounding could decide.
bool too_close_squared(double d2) {
  if (d2 < 4.0 * (1.0 - 1e-9)) return true;
  if (d2 > 4.0 * (1.0 + 1e-9) && (d2 < 8.0 * (1.0 - 1e-9) || d2 > 8.0 * (1.0 + 1e-9))) return false;
  return too_close(std::sqrt(d2));
}

class Expansion {
 public:
  Expansion(const Double_list& coarse, int coarse_count, double scale, Double_list& fine)
      : fine_(fine), scaled_(static_cast<std::size_t>(coarse_count)) {
    for (int m = 0; m < coarse_count; ++m) {
      const node& c = coarse.at(m);
      scaled_[static_cast<std::size_t>(m)] = node{scale * c.x, scale * c.y, scale * c.z};
      scaled_index_.insert(m, scale * c.x, scale * c.y, scale * c.z);
    }
  }

  const node& scaled(int m) const { return scaled_[static_cast<std::size_t>(m)]; }

  // A new segment begins: the columns kept for the last one no longer hold.
  void start_segment() { ++segment_; }

  // Places one new bead after the last fine bead, heading for `next` at the
  // segment's distance `reach`; `steps` = r of the fallback. Returns true when
  // the bead came from the fallback.
  bool place(Random& rng, const node& next, double reach, int steps) {
    const node from = fine_.at(fine_.size - 1);
    collect(from, next, reach);
    const std::size_t m = static_cast<std::size_t>(total_);
    if (m > 0) {
      state_.assign(m, kUnknown);
      std::size_t rejected = 0;
      const std::uint64_t limit = static_cast<std::uint64_t>(kDrawsPerCandidate) * m;
      for (std::uint64_t attempt = 1;; ++attempt) {
        const std::size_t k = static_cast<std::size_t>(rng.below(m));
        if (state_[k] == kUnknown) {
          state_[k] = fits(candidate(k)) ? kFits : kRejected;
          if (state_[k] == kRejected) ++rejected;
        }
        if (state_[k] == kFits) {
          const node p = candidate(k);
          fine_.append_node(p.x, p.y, p.z);
          return false;
        }
        if (attempt == limit) break;
        if (rejected == m) {  // every further draw is rejected too
          rng.discard(limit - attempt);
          break;
        }
      }
    }
    const double r = static_cast<double>(steps);
    fine_.append_node(((next.x - from.x) / r) + from.x, ((next.y - from.y) / r) + from.y,
                      ((next.z - from.z) / r) + from.z);
    return true;
  }

 private:
  enum : unsigned char { kUnknown, kFits, kRejected };

  struct Row {
    double x, y;
    long z0;           // first kept z
    std::size_t before;  // candidates in earlier rows
  };

  // The kept z of one column (x, y) of the segment: the points closer to the
  // target than the reach, which form one run [first, last] (empty when
  // first > last) since the distance only grows away from the target's z.
  // A column's run is the same for every bead of a segment, so it is found
  // once a segment and kept in a small table of recent columns.
  struct Column {
    long x = 0, y = 0;
    std::uint64_t segment = 0;  // 0: none yet
    long first = 0, last = -1;
  };
  static constexpr int kColumnBits = 6;  // the table maps (x, y) by their low bits

  const Column& column(long x, long y, const node& next, double reach) {
    constexpr long kMask = (1L << kColumnBits) - 1;
    Column& c = columns_[static_cast<std::size_t>((x & kMask) << kColumnBits | (y & kMask))];
    if (c.segment == segment_ && c.x == x && c.y == y) return c;
    c.x = x, c.y = y, c.segment = segment_;
    const double surely_in = reach * reach * (1.0 - 1e-9), surely_out = reach * reach * (1.0 + 1e-9);
    const double dx = static_cast<double>(x) - next.x, dx2 = dx * dx;
    const double dy = static_cast<double>(y) - next.y, dxy = dx2 + dy * dy;
    auto kept = [&](long z) {
      const double dz = static_cast<double>(z) - next.z;
      const double d2 = dxy + dz * dz;
      if (d2 < surely_in) return true;  // the square root decides only near the edge
      if (d2 > surely_out) return false;
      return std::sqrt(d2) < reach;
    };
    c.first = 0, c.last = -1;
    if (!(dxy <= surely_out)) return c;
    // The nearest point to the target's z is kept if any is.
    long nearest = static_cast<long>(std::floor(next.z));
    if (!kept(nearest)) {
      if (!kept(nearest + 1)) return c;
      ++nearest;
    }
    // The ends, from the chord's length (a little long, as surely_out is),
    // set right by the test itself.
    const double half = std::sqrt(surely_out - dxy);
    long first = std::min(static_cast<long>(std::floor(next.z - half)), nearest);
    long last = std::max(static_cast<long>(std::ceil(next.z + half)), nearest);
    while (!kept(first)) ++first;
    while (kept(first - 1)) --first;
    while (!kept(last)) --last;
    while (kept(last + 1)) ++last;
    c.first = first, c.last = last;
    return c;
  }

  // The candidate list, held as its rows: for each (x, y) of the box the
  // part of the column's run within the box. Candidate k is found from the
  // rows' counts.
  void collect(const node& from, const node& next, double reach) {
    row_count_ = 0;
    total_ = 0;
    auto low = [](double c) { return static_cast<long>((c - kSpread) - 1.0); };
    auto high = [](double c) { return static_cast<long>((c + kSpread) + 1.0); };
    const long z_low = std::max(0L, low(from.z)), z_high = high(from.z);
    if (z_low > z_high) return;
    for (long x = std::max(0L, low(from.x)); x <= high(from.x); ++x) {
      const double px = static_cast<double>(x);
      for (long y = std::max(0L, low(from.y)); y <= high(from.y); ++y) {
        const Column& c = column(x, y, next, reach);
        const long first = std::max(c.first, z_low), last = std::min(c.last, z_high);
        if (first > last) continue;
        if (row_count_ == rows_.size()) rows_.resize(rows_.size() * 2);
        rows_[row_count_++] = Row{px, static_cast<double>(y), first, total_};
        total_ += static_cast<std::size_t>(last - first + 1);
      }
    }
  }

  node candidate(std::size_t k) const {
    // The last row that starts at or before k, by a search without branches
    // on the data (the draws make its outcome unpredictable).
    std::size_t first = 0, length = row_count_;
    while (length > 1) {
      const std::size_t half = length / 2;
      first = rows_[first + half].before <= k ? first + half : first;
      length -= half;
    }
    const Row& row = rows_[first];
    return node{row.x, row.y, static_cast<double>(row.z0 + static_cast<long>(k - row.before))};
  }

  // The three spacing rules; a point fails when any of them fails, so they
  // are tried cheapest first: the link to the last bead, then the last few
  // beads (the likeliest to be too close), then the cells around the point.
  bool fits(const node& p) const {
    const int last_index = fine_.size - 1;
    const node& last = fine_.at(last_index);
    const double d_last = distance(p.x, p.y, p.z, last.x, last.y, last.z);
    if (too_close(d_last) || d_last > kSpread) return false;
    for (int k = last_index - 1; k >= 0 && k >= last_index - kRecent; --k) {
      const node& f = fine_.at(k);
      const double dx = p.x - f.x, dy = p.y - f.y, dz = p.z - f.z;
      if (too_close_squared((dx * dx + dy * dy) + dz * dz)) return false;
    }
    // Only beads within the box around p can be too close; the cells of the
    // box hold them and others, which the first test sets aside.
    const double r = kForbiddenDistance + 0.5;
    bool ok = true;
    auto test = [&](const SpatialIndex::Point* q, const SpatialIndex::Point* end) {
      for (; ok && q != end; ++q) {
        const double dx = p.x - q->x, dy = p.y - q->y, dz = p.z - q->z;
        if (std::fabs(dx) > r || std::fabs(dy) > r || std::fabs(dz) > r) continue;
        if (too_close_squared((dx * dx + dy * dy) + dz * dz)) ok = false;
      }
    };
    scaled_index_.for_each_cell_near(p.x, p.y, p.z, p.x, p.y, p.z, r, test);
    if (!ok) return false;
    fine_.index().for_each_cell_near(p.x, p.y, p.z, p.x, p.y, p.z, r, test);
    return ok;
  }

  Double_list& fine_;
  std::vector<node> scaled_;
  SpatialIndex scaled_index_;
  std::vector<Row> rows_ = std::vector<Row>(128);
  std::size_t row_count_ = 0;
  std::size_t total_ = 0;
  std::vector<Column> columns_ = std::vector<Column>(std::size_t{1} << (2 * kColumnBits));
  std::uint64_t segment_ = 0;
  std::vector<unsigned char> state_;
};

}  // namespace

int Simulation::expand_list(double res) {
  fine_chain.clear();
  const double bin = res * 1000000;
  const int b = static_cast<int>(500000 / bin);
  long long length = b;
  const double scale = b * expansion_index;
  int fallbacks = 0;
  Expansion expansion(chain, bead_count, scale, fine_chain);

  for (int i = 1; i <= bead_count; ++i) {
    if (i == bead_count) {
      const node& c = expansion.scaled(bead_count - 1);
      fine_chain.append_node(c.x, c.y, c.z);
      break;
    }
    if (i == bead_count - 1) length = fine_bead_count + (1LL - i) * b - 1;
    const node& start = expansion.scaled(i - 1);
    const node& next = expansion.scaled(i);
    const double reach = distance(start.x, start.y, start.z, next.x, next.y, next.z);
    fine_chain.append_node(start.x, start.y, start.z);
    expansion.start_segment();
    long long count = 0;
    const long long first = static_cast<long long>(i - 1) * b + 1;
    for (long long j = first; j < first - 1 + length; ++j) {
      ++count;
      if (expansion.place(rng, next, reach, static_cast<int>(length - count + 1))) ++fallbacks;
    }
  }

  std::string message;
  append_int(message, fallbacks);
  message += " out of ";
  append_int(message, fine_bead_count);
  message +=
      "segments cannot be expanded using the preferred approach due to no enough space for newly-added "
      "high-resolution beads. Usually this is OK; and you do not need to anything. But if you want, you can "
      "slightly increase the expansion index by -e parameter. The current expansion index is ";
  append_real(message, expansion_index);
  message += ".";
  print_line(message);
  return 1;
}
