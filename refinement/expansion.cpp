// The resolution expansion (see expansion.h): the 500 kb chain is scaled
// and it grows every segment between two scaled coarse beads into fine beads,
// each drawn from the lattice points near the previous bead that lie closer to
// the segment's end, or put on the straight line toward it when none fits.
// The spacing tests look only at nearby beads through spatial indexes.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "lattice/chain_init.h"
#include "lattice/spatial_index.h"
#include "refinement/close_lattice_beads.h"
#include "base/interrupt.h"
#include "base/kernels/kernel_table.h"
#include "refinement/expansion.h"
#include "refinement/interrupted_expansion.h"

namespace {

constexpr double kSpread = 3.1622776601683795;  // sqrt 10: reach of a new bead, and its longest link
constexpr int kDrawsPerCandidate = 10;
constexpr int kRecent = 12;  // beads before the last one tried first by the spacing tests
// Bounds of the whole-number candidate search: coordinates whose squares add
// up exactly, and a reach squared small enough that D (1 - 1e-9) > D - 1.
constexpr double kGridLimit = 16777216.0;  // 2^24
constexpr double kWholeReachLimit = 1e8;

bool too_close(double d) { return d < kMinDistance || d == kForbiddenDistance; }

// too_close of the distance whose square is d2: the square root is taken only
// near 2 and near 2 sqrt 2, where rounding could decide.
bool too_close_squared(double d2) {
  if (d2 < 4.0 * (1.0 - 1e-9)) return true;
  if (d2 > 4.0 * (1.0 + 1e-9) && (d2 < 8.0 * (1.0 - 1e-9) || d2 > 8.0 * (1.0 + 1e-9))) return false;
  return too_close(std::sqrt(d2));
}

// Whether a link whose length squared is d2 is too short or longer than the
// spread; as above, the square root is taken only where rounding could decide.
bool bad_link_squared(double d2) {
  if (too_close_squared(d2) || d2 > 10.0 * (1.0 + 1e-9)) return true;
  return d2 >= 10.0 * (1.0 - 1e-9) && std::sqrt(d2) > kSpread;
}

// The same between lattice points, whose squared lengths are whole: the
// good ones are 4 to 7, 9 and 10 (8 is 2 sqrt 2 squared), as bits.
constexpr unsigned kGoodWholeLinks = 0x6F0;
bool good_whole_link(long d2) { return d2 <= 10 && (kGoodWholeLinks >> d2 & 1u); }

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

  // A segment: its target, the distance from its start to the target, and,
  // when both lie on the lattice, that distance squared less one (else -1).
  struct Segment {
    node next;
    double reach;
    double whole_limit;
  };
  static Segment segment(const node& start, const node& next) {
    const double dx = start.x - next.x, dy = start.y - next.y, dz = start.z - next.z;
    const double d2 = (dx * dx + dy * dy) + dz * dz;
    const bool whole = on_grid(start) && on_grid(next) && d2 < kWholeReachLimit;
    return Segment{next, std::sqrt(d2), whole ? d2 - 1.0 : -1.0};
  }

  // Places one new bead after the last fine bead, heading for the segment's
  // target; `steps` = r of the fallback. Returns true when the bead came from
  // the fallback.
  bool place(Random& rng, const Segment& segment, int steps) {
    const node& next = segment.next;
    const node from = fine_.at(fine_.size - 1);
    collect(from, segment);
    const std::size_t m = total_;
    if (m > 0) {
      // Candidates tested for this bead carry its stamp (fits) or the stamp
      // plus one (rejected); any other value means not tested yet.
      if (state_.size() < m) state_.resize(m, 0);
      if (stamp_ > 0xFFFFFFF0u) {
        std::fill(state_.begin(), state_.end(), 0u);
        stamp_ = 0;
      }
      stamp_ += 2;
      const std::uint32_t fits_mark = stamp_, rejected_mark = stamp_ + 1;
      std::size_t rejected = 0;
      const std::uint64_t limit = static_cast<std::uint64_t>(kDrawsPerCandidate) * m;
      // From a lattice point the link test is a test of the whole squared
      // length, and only the points that pass it are made into coordinates.
      const bool from_grid = on_grid(from);
      const long fx = static_cast<long>(from.x), fy = static_cast<long>(from.y), fz = static_cast<long>(from.z);
      for (std::uint64_t attempt = 1;; ++attempt) {
        const std::size_t k = static_cast<std::size_t>(rng.below(m));
        std::uint32_t& state = state_[k];
        if (state != fits_mark && state != rejected_mark) {
          bool fit;
          if (from_grid) {
            long x, y, z;
            candidate_place(k, x, y, z);
            const long dx = x - fx, dy = y - fy, dz = z - fz;
            fit = good_whole_link(dx * dx + dy * dy + dz * dz) &&
                  fits_beyond_link(node{static_cast<double>(x), static_cast<double>(y), static_cast<double>(z)});
          } else {
            fit = fits(candidate(k));
          }
          state = fit ? fits_mark : rejected_mark;
          if (state == rejected_mark) ++rejected;
        }
        if (state == fits_mark) {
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
  // The candidate list is the points of the box around the last bead, x
  // outermost and z innermost, that lie closer to the target than the reach.
  // The kept points of a row (x, y) are consecutive in z, so the list is held
  // per row as its first z and its count, with the candidates before each
  // slice of one x and before each row; candidate k is found from those.

  // Whether a point at squared distance d2 (summed as the distance is) from
  // the target is closer than the reach; the square root decides only near
  // the edge. It only grows with d2, and d2 only grows with each axis's
  // distance, so along any line of the box the kept points form one run.
  struct Reach {
    double reach, surely_in, surely_out;
    explicit Reach(double r) : reach(r), surely_in(r * r * (1.0 - 1e-9)), surely_out(r * r * (1.0 + 1e-9)) {}
    bool kept(double d2) const {
      if (d2 < surely_in) return true;
      if (d2 > surely_out) return false;
      return std::sqrt(d2) < reach;
    }
    // Half the chord at squared distance d2 from the centre: a guess of the
    // run's ends, which the tests themselves then set right.
    double half_chord(double d2) const { return std::sqrt(std::max(0.0, surely_out - d2)); }
  };

  // One axis of the box, relative to the target's coordinate c.
  struct Span {
    long low, high;
    long nearest;         // the point of [low, high] nearest c
    double near2, far2;   // the least and the greatest squared distance over the span
    double c;
    Span(long lo, long hi, double centre) : low(lo), high(hi), c(centre) {
      const long f = std::clamp(static_cast<long>(std::floor(centre)), low, high);
      const long g = std::min(f + 1, high);
      const double df = static_cast<double>(f) - centre, dg = static_cast<double>(g) - centre;
      nearest = dg * dg < df * df ? g : f;
      const double dn = static_cast<double>(nearest) - centre;
      near2 = dn * dn;
      const double dl = static_cast<double>(low) - centre, dh = static_cast<double>(high) - centre;
      far2 = std::max(dl * dl, dh * dh);
    }
    double square(long v) const {
      const double d = static_cast<double>(v) - c;
      return d * d;
    }
    long count() const { return high - low + 1; }
  };

  // The least v of [low, to] where kept(v) holds, kept being false then
  // true over that range and true at `to`; walks from the guess.
  template <class Kept>
  static long first_kept(long low, long to, double guess, Kept kept) {
    long v = std::clamp(static_cast<long>(std::ceil(guess)), low, to);
    if (kept(v)) {
      while (v > low && kept(v - 1)) --v;
    } else {
      do ++v;
      while (!kept(v));
    }
    return v;
  }
  // The greatest v of [from, high] where kept(v) holds, kept being true
  // then false and true at `from`.
  template <class Kept>
  static long last_kept(long from, long high, double guess, Kept kept) {
    long v = std::clamp(static_cast<long>(std::floor(guess)), from, high);
    if (kept(v)) {
      while (v < high && kept(v + 1)) ++v;
    } else {
      do --v;
      while (!kept(v));
    }
    return v;
  }

  void set_row(int i, int j, long first, long last) {
    first_z_[i][j] = static_cast<std::int32_t>(first);
    count_[i][j] = static_cast<std::int32_t>(last - first + 1);
  }

  // The kept run of row j of slice i, within the z span and known not to be
  // empty; dxy is the row's squared distance from the target in x and y.
  void add_row(int i, int j, double dxy, const Span& z, const Reach& reach) {
    auto kept = [&](long v) { return reach.kept(dxy + z.square(v)); };
    const double half = reach.half_chord(dxy);
    const long first = first_kept(z.low, z.nearest, z.c - half, kept);
    const long last = last_kept(z.nearest, z.high, z.c + half, kept);
    set_row(i, j, first, last);
  }

  // With the last bead, the target and the reach's square D all whole
  // numbers, every squared distance is a whole number d2 and a point is kept
  // exactly when d2 <= D - 1: each row's run follows from an integer square
  // root.
  static bool on_grid(const node& p) {
    auto whole = [](double v) { return std::fabs(v) <= kGridLimit && v == static_cast<double>(static_cast<long>(v)); };
    return whole(p.x) && whole(p.y) && whole(p.z);
  }

  void collect(const node& from, const Segment& segment) {
    const node& next = segment.next;
    total_ = 0;
    auto low = [](double c) { return std::max(0L, static_cast<long>((c - kSpread) - 1.0)); };
    auto high = [](double c) { return static_cast<long>((c + kSpread) + 1.0); };
    const Span xs(low(from.x), high(from.x), next.x), ys(low(from.y), high(from.y), next.y),
        zs(low(from.z), high(from.z), next.z);
    if (xs.low > xs.high || ys.low > ys.high || zs.low > zs.high) return;
    x0_ = xs.low;
    y0_ = ys.low;
    slices_ = static_cast<int>(xs.count());
    rows_ = static_cast<int>(ys.count());
    const Reach reach(segment.reach);
    if (reach.kept((xs.far2 + ys.far2) + zs.far2)) {
      // The whole box: its farthest corner is kept.
      for (std::size_t i = 0; i < static_cast<std::size_t>(slices_); ++i) {
        first_z_[i].fill(static_cast<std::int32_t>(zs.low));
        count_[i].fill(static_cast<std::int32_t>(zs.count()));
      }
    } else if (segment.whole_limit >= 0.0 && on_grid(from)) {
      static_assert(sizeof(first_z_[0]) == kRowRoom * sizeof(std::int32_t), "slices kRowRoom apart");
      kernels().grid_slices(segment.whole_limit, xs.low, slices_, xs.c, ys.low, rows_, ys.c, zs.low, zs.high, zs.c,
                  first_z_[0].data(), count_[0].data());
    } else {
      collect_rows(xs, ys, zs, reach);
    }
    // The candidates before each slice and each row; the room past the last
    // slice and row holds kNeverBefore.
    std::int32_t before = 0;
    for (int i = 0; i < slices_; ++i) {
      slice_before_[static_cast<std::size_t>(i)] = before;
      before = count_before(count_[static_cast<std::size_t>(i)].data(), rows_, before,
                            row_before_[static_cast<std::size_t>(i)].data());
    }
    std::fill(slice_before_.begin() + slices_, slice_before_.end(), kNeverBefore);
    total_ = static_cast<std::size_t>(before);
  }

  // x by x: in each x the rows that hold a candidate form one run around the
  // nearest y, and within it the rows that hold the whole z span another;
  // only the rows between the two are tested point by point.
  void collect_rows(const Span& xs, const Span& ys, const Span& zs, const Reach& reach) {
    for (int i = 0; i < slices_; ++i) {
      count_[static_cast<std::size_t>(i)].fill(0);
      const double dx2 = xs.square(xs.low + i);
      auto dxy = [&](long y) { return dx2 + ys.square(y); };
      auto some = [&](long y) { return reach.kept(dxy(y) + zs.near2); };
      auto whole = [&](long y) { return reach.kept(dxy(y) + zs.far2); };
      auto row = [&](long y) { return static_cast<int>(y - ys.low); };
      if (!some(ys.nearest)) continue;
      const double some_half = reach.half_chord(dx2 + zs.near2);
      const long some_first = first_kept(ys.low, ys.nearest, ys.c - some_half, some);
      const long some_last = last_kept(ys.nearest, ys.high, ys.c + some_half, some);
      if (!whole(ys.nearest)) {
        for (long y = some_first; y <= some_last; ++y) add_row(i, row(y), dxy(y), zs, reach);
        continue;
      }
      const double whole_half = reach.half_chord(dx2 + zs.far2);
      const long whole_first = first_kept(some_first, ys.nearest, ys.c - whole_half, whole);
      const long whole_last = last_kept(ys.nearest, some_last, ys.c + whole_half, whole);
      for (long y = some_first; y < whole_first; ++y) add_row(i, row(y), dxy(y), zs, reach);
      for (long y = whole_first; y <= whole_last; ++y) set_row(i, row(y), zs.low, zs.high);
      for (long y = whole_last + 1; y <= some_last; ++y) add_row(i, row(y), dxy(y), zs, reach);
    }
  }

  void candidate_place(std::size_t k, long& x, long& y, long& z) const {
    const auto at = static_cast<std::int32_t>(k);
    const std::size_t i = last_at_most(slice_before_.data(), at);
    const std::size_t j = last_at_most(row_before_[i].data(), at);
    x = x0_ + static_cast<long>(i);
    y = y0_ + static_cast<long>(j);
    z = first_z_[i][j] + (at - row_before_[i][j]);
  }
  node candidate(std::size_t k) const {
    long x, y, z;
    candidate_place(k, x, y, z);
    return node{static_cast<double>(x), static_cast<double>(y), static_cast<double>(z)};
  }

  // The three spacing rules; a point fails when any of them fails, so they
  // are tried cheapest first: the link to the last bead, then the last few
  // beads (the likeliest to be too close), then the cells around the point.
  bool fits(const node& p) {
    const node& last = fine_.at(fine_.size - 1);
    const double dx = p.x - last.x, dy = p.y - last.y, dz = p.z - last.z;
    return !bad_link_squared((dx * dx + dy * dy) + dz * dz) && fits_beyond_link(p);
  }
  // The rules but the link to the last bead.
  bool fits_beyond_link(const node& p) {
    const int last_index = fine_.size - 1;
    for (int k = last_index - 1; k >= 0 && k >= last_index - kRecent; --k) {
      const node& f = fine_.at(k);
      const double dx = p.x - f.x, dy = p.y - f.y, dz = p.z - f.z;
      if (too_close_squared((dx * dx + dy * dy) + dz * dz)) return false;
    }
    // Only beads within the box around p can be too close; the cells of the
    // box hold them and others, which the box test sets aside. When p is a
    // lattice point, a cell's lattice beads are tested from their packed
    // offsets, eight at a time.
    const double r = kForbiddenDistance + 0.5;
    const bool lattice_point = SpatialIndex::whole(p.x, p.y, p.z);
    bool ok = true;
    auto test_points = [&](const SpatialIndex::Point* q, const SpatialIndex::Point* end) {
      for (; ok && q != end; ++q) {
        const double dx = p.x - q->x, dy = p.y - q->y, dz = p.z - q->z;
        // One branch on the box test (most beads of a cell lie outside it).
        const bool near = !(std::fabs(dx) > r) & !(std::fabs(dy) > r) & !(std::fabs(dz) > r);
        if (near && too_close_squared((dx * dx + dy * dy) + dz * dz)) ok = false;
      }
    };
    auto test = [&](const SpatialIndex::CellView& cell) {
      if (!ok) return;
      if (!lattice_point) {
        test_points(cell.begin, cell.end);
        return;
      }
      const int offset[3] = {static_cast<int>(p.x) - cell.ox, static_cast<int>(p.y) - cell.oy,
                             static_cast<int>(p.z) - cell.oz};
      if (lattice_bead_too_close(cell, offset)) ok = false;
      else test_points(cell.off, cell.end);
    };
    const std::vector<SpatialIndex::Point>& scaled = scaled_near(p, r);
    test_points(scaled.data(), scaled.data() + scaled.size());
    if (!ok) return false;
    fine_.index().for_each_cell_parts_around(p.x, p.y, p.z, r, test);
    return ok;
  }

  // The scaled coarse beads that can lie within `r` of p on every axis: the
  // list of those around the centre of the last search, searched for again
  // (around p) only when p lies more than kRecentre from that centre. The
  // list holds the beads within kRecentre + r + 1 of its centre, room to
  // spare for rounding.
  const std::vector<SpatialIndex::Point>& scaled_near(const node& p, double r) {
    auto within = [](const node& a, double ax, double ay, double az, double h) {
      return !(std::fabs(a.x - ax) > h) && !(std::fabs(a.y - ay) > h) && !(std::fabs(a.z - az) > h);
    };
    if (near_found_ && within(p, near_centre_.x, near_centre_.y, near_centre_.z, kRecentre)) return near_scaled_;
    near_found_ = true;
    near_centre_ = p;
    near_scaled_.clear();
    const double h = kRecentre + r + 1.0;
    scaled_index_.for_each_in_box(p.x - h, p.y - h, p.z - h, p.x + h, p.y + h, p.z + h,
                                  [&](const SpatialIndex::Point& q) {
                                    if (within(p, q.x, q.y, q.z, h)) near_scaled_.push_back(q);
                                  });
    return near_scaled_;
  }

  Double_list& fine_;
  std::vector<node> scaled_;
  SpatialIndex scaled_index_;
  // The scaled coarse beads near the last spacing tests (see scaled_near).
  static constexpr double kRecentre = 12.0;
  std::vector<SpatialIndex::Point> near_scaled_;
  node near_centre_{};
  bool near_found_ = false;
  // A box is at most ten points a side: its ends are truncations of the last
  // bead's coordinate less and plus kSpread + 1, which lie less than nine
  // apart. A slice has room for whole groups of four rows.
  static_assert(2 * (kSpread + 1.0) < 9.0, "a box of at most ten points a side");
  static constexpr std::size_t kSide = 10;
  static_assert(kSide <= kRowRoom, "the rows of a slice fit its room");
  long x0_ = 0, y0_ = 0;  // the box's first x and y
  int slices_ = 0, rows_ = 0;
  std::array<std::array<std::int32_t, kRowRoom>, kSide> first_z_{}, count_{};
  std::array<std::array<std::int32_t, kRowRoom>, kSide> row_before_{};
  std::array<std::int32_t, kRowRoom> slice_before_{};
  std::size_t total_ = 0;
  std::vector<std::uint32_t> state_;
  std::uint32_t stamp_ = 0;
};

}  // namespace

double expansion_scale(int b, double expansion_index, bool counts) {
  if (!counts || b <= 5) return b * expansion_index;
  return b * expansion_index * std::pow(5.0 / b, 0.4);
}

int expand_chain(const Double_list& chain, int bead_count, int fine_bead_count, double res, double expansion_index,
                 Random& rng, Double_list& fine_chain, bool counts) {
  const double bin = res * 1000000;
  const int b = static_cast<int>(500000 / bin);
  return expand_chain_by(chain, bead_count, fine_bead_count, b, expansion_scale(b, expansion_index, counts), rng,
                         fine_chain);
}

int expand_chain_by(const Double_list& chain, int bead_count, int fine_bead_count, int b, double scale, Random& rng,
                    Double_list& fine_chain) {
  fine_chain.clear();
  long long length = b;
  int fallbacks = 0;
  Expansion expansion(chain, bead_count, scale, fine_chain);

  for (int i = 1; i <= bead_count; ++i) {
    if (stop_requested())
      return finish_on_lines(chain, bead_count, fine_bead_count, i, scale, b, fine_chain), fallbacks;
    if (i == bead_count) {
      const node& c = expansion.scaled(bead_count - 1);
      fine_chain.append_node(c.x, c.y, c.z);
      break;
    }
    if (i == bead_count - 1) length = fine_bead_count + (1LL - i) * b - 1;
    const node& start = expansion.scaled(i - 1);
    const node& next = expansion.scaled(i);
    const auto segment = Expansion::segment(start, next);
    fine_chain.append_node(start.x, start.y, start.z);
    long long count = 0;
    const long long first = static_cast<long long>(i - 1) * b + 1;
    for (long long j = first; j < first - 1 + length; ++j) {
      ++count;
      if (expansion.place(rng, segment, static_cast<int>(length - count + 1))) ++fallbacks;
    }
  }

  return fallbacks;
}
