// The pair-potential cost of a chain: the Lennard-Jones potential of every
// pair of beads, counted as often as the pair weights say. Only the beads
// within the cut-off matter (every other pair adds exactly 0), so they are
// found through the chain's spatial index; a trial compares the moved bead's
// own cost at its two places.
#include "restraints/pair_potential_cost.h"

#include <algorithm>
#include <cmath>

#include "base/kernels/kernel_table.h"
#include "restraints/lattice_terms.h"

namespace {

constexpr double kBeyondCutoff = 256.5;  // squared distances whose root exceeds 16
constexpr int kWholeCutoff = 16;         // the cut-off, as a whole number
constexpr int kBatch = 32;               // beads whose exact terms are worked out at once

}  // namespace

MoveScore PairPotentialCost::bead_costs(const Double_list& list, int index, int n, double x, double y, double z) const {
  const PairWeights& weights = weights_;
  const node& bead = list.at(index);
  double old_cost = 0.0, new_cost = 0.0;
  const bool uniform = weights.uniform();
  const int common = weights.default_weight();
  if (uniform && common == 0) return {old_cost, new_cost};
  const double* table = potential_.table();
  const double depth = potential_.well_depth();
  const PairTerms pair_terms = kernels().pair_terms;
  // Squared distances at the two places, interleaved, and their terms.
  double squares[2 * kBatch], terms[2 * kBatch];
  const double lo_x = std::min(bead.x, x), hi_x = std::max(bead.x, x);
  const double lo_y = std::min(bead.y, y), hi_y = std::max(bead.y, y);
  const double lo_z = std::min(bead.z, z), hi_z = std::max(bead.z, z);

  if (uniform && common == 1 && n >= list.size && SpatialIndex::whole(bead.x, bead.y, bead.z) &&
      SpatialIndex::whole(x, y, z)) {
    // Every bead of the chain counts once, and the bead moves between lattice
    // points: its distances to the other lattice beads are whole, found from
    // the beads' packed offsets in their cells, one table look-up each; the
    // few beads off the lattice (in each cell after the lattice ones) take
    // the exact path. The bead itself is left out where the index holds it.
    const SpatialIndex& grid = list.index();
    const std::uint32_t* own = grid.packed_of(index);  // the bead itself, left out
    const int at[3] = {static_cast<int>(bead.x), static_cast<int>(bead.y), static_cast<int>(bead.z)};
    const int to[3] = {static_cast<int>(x), static_cast<int>(y), static_cast<int>(z)};
    // Beads outside the box within the cut-off of both places add nothing.
    int low[3], high[3];
    for (int a = 0; a < 3; ++a) {
      low[a] = std::min(at[a], to[a]) - kWholeCutoff;
      high[a] = std::max(at[a], to[a]) + kWholeCutoff;
    }
    double sums[2][2] = {{0.0, 0.0}, {0.0, 0.0}};
    LatticeCell cells[kMaxLatticeCells];
    // Where every cell around holds lattice beads only, the index lists
    // their lattice parts at once.
    const int lattice_cells = grid.lattice_cells_near(at, to, kWholeCutoff, cells);
    if (lattice_cells >= 0) {
      add_lattice_terms(cells, lattice_cells, own, table, sums);
      return {sums[0][0] + sums[1][0], sums[0][1] + sums[1][1]};
    }
    // The cells are found first and their beads fetched ahead, so that the
    // memory reads of the cells overlap instead of waiting on each other.
    // Their lattice beads are then summed in one run; cells that also hold
    // beads off the lattice are summed one at a time, each followed by its
    // other beads, which take the exact path.
    const SpatialIndex::Point* off_begin[kMaxLatticeCells];
    const SpatialIndex::Point* off_end[kMaxLatticeCells];
    int found = 0;
    bool mixed = false;
    auto add_found = [&] {
      if (!mixed) {
        add_lattice_terms(cells, found, own, table, sums);
      } else {
        for (int c = 0; c < found; ++c) {
          if (cells[c].groups > 0) add_lattice_terms(cells + c, 1, own, table, sums);
          for (const SpatialIndex::Point* q = off_begin[c]; q != off_end[c];) {
            // The exact terms of up to kBatch beads at a time, added in order.
            int count = 0;
            for (; q != off_end[c] && count < kBatch; ++q, ++count) {
              const double dx = q->x - bead.x, dy = q->y - bead.y, dz = q->z - bead.z;
              const double ex = q->x - x, ey = q->y - y, ez = q->z - z;
              squares[2 * count] = (dx * dx + dy * dy) + dz * dz;
              squares[2 * count + 1] = (ex * ex + ey * ey) + ez * ez;
            }
            pair_terms(table, depth, squares, 2 * count, terms);
            for (int k = 0; k < count; ++k) {
              sums[0][0] += terms[2 * k];
              sums[0][1] += terms[2 * k + 1];
            }
          }
        }
      }
      found = 0;
      mixed = false;
    };
    grid.for_each_cell_parts_near(lo_x, lo_y, lo_z, hi_x, hi_y, hi_z, kPotentialCutoff,
                                  [&](const SpatialIndex::CellView& view) {
                                    const int lattice_points = static_cast<int>(view.off - view.begin);
                                    const bool others = view.off != view.end;
                                    if (lattice_points == 0 && !others) return;
                                    LatticeCell& cell = cells[found];
                                    cell.packed = view.packed;
                                    cell.boxes = view.boxes;
                                    __builtin_prefetch(view.packed);
                                    cell.groups = (lattice_points + SpatialIndex::kPackedGroup - 1) /
                                                  SpatialIndex::kPackedGroup;
                                    const int corner[3] = {view.ox, view.oy, view.oz};
                                    int at_here[3], to_here[3], reach_lo[3], reach_hi[3];
                                    for (int a = 0; a < 3; ++a) {
                                      at_here[a] = at[a] - corner[a];
                                      to_here[a] = to[a] - corner[a];
                                      reach_lo[a] = low[a] - corner[a];
                                      reach_hi[a] = high[a] - corner[a];
                                    }
                                    cell.at = SpatialIndex::byte_form(at_here);
                                    cell.to = SpatialIndex::byte_form(to_here);
                                    cell.reach = SpatialIndex::query_box(reach_lo, reach_hi);
                                    off_begin[found] = view.off;
                                    off_end[found] = view.end;
                                    if (others) {
                                      __builtin_prefetch(view.off);
                                      mixed = true;
                                    }
                                    if (++found == kMaxLatticeCells) add_found();
                                  });
    add_found();
    return {sums[0][0] + sums[1][0], sums[0][1] + sums[1][1]};
  }

  // Everything else (pairs that count other than once, a count below the
  // chain's size, beads off the lattice): the exact test of each pair, the
  // terms of those within the cut-off worked out kBatch at a time and added
  // in the order found.
  int times[kBatch];
  int pending = 0;
  auto add_pending = [&] {
    pair_terms(table, depth, squares, 2 * pending, terms);
    for (int p = 0; p < pending; ++p)
      for (int t = 0; t < times[p]; ++t) {
        old_cost += terms[2 * p];
        new_cost += terms[2 * p + 1];
      }
    pending = 0;
  };
  list.index().for_each_near(lo_x, lo_y, lo_z, hi_x, hi_y, hi_z, kPotentialCutoff, [&](const SpatialIndex::Point& other) {
    const int k = other.id;
    if (k == index || k >= n) return;
    double dx = other.x - bead.x, dy = other.y - bead.y, dz = other.z - bead.z;
    double before = (dx * dx + dy * dy) + dz * dz;
    double ex = other.x - x, ey = other.y - y, ez = other.z - z;
    double after = (ex * ex + ey * ey) + ez * ez;
    if (before > kBeyondCutoff && after > kBeyondCutoff) return;
    squares[2 * pending] = before;
    squares[2 * pending + 1] = after;
    times[pending] = uniform ? common : weights.weight(index, k);
    if (++pending == kBatch) add_pending();
  });
  add_pending();
  return {old_cost, new_cost};
}

bool PairPotentialCost::change_bounds(const Double_list& list, int index, const std::uint32_t* own, int n, double x,
                                      double y, double z, double& low, double& high) const {
  const PairWeights& weights = weights_;
  // As in bead_costs's lattice path: every bead counts once (and the bead
  // moves between lattice points, which the caller makes sure of).
  const node& bead = list.at(index);
  if (!weights.uniform() || weights.default_weight() != 1 || n < list.size) return false;
  const double depth = potential_.well_depth();
  if (!std::isfinite(depth)) return false;
  // The lattice beads closer than 8 to either place are summed exactly at
  // both places. Every other bead adds to each sum a term between -depth
  // and 0, so their part of the change lies within +-depth each; the index
  // bounds their number from the cells within the cut-off. The cells
  // within 8 of the places must hold lattice beads only: a bead in any
  // other cell lies farther than 8 from both.
  constexpr int kNearReach = 8;
  static_assert(kNearReach * kNearReach >= PairPotential::kShallowSquared, "the near beads lie within the near reach");
  static_assert(kNearReach <= SpatialIndex::kCloseRadius, "the near cells are at most two a side");
  const SpatialIndex& grid = list.index();
  const int at[3] = {static_cast<int>(bead.x), static_cast<int>(bead.y), static_cast<int>(bead.z)};
  const int to[3] = {static_cast<int>(x), static_cast<int>(y), static_cast<int>(z)};
  const long around = grid.points_near_bound(at, to, kWholeCutoff);
  LatticeCell cells[kMaxLatticeCells];
  const int near_cells = grid.lattice_cells_close(at, to, kNearReach, cells);
  if (near_cells < 0) return false;
  double sums[2][2] = {{0.0, 0.0}, {0.0, 0.0}};
  const int near = add_near_lattice_terms(cells, near_cells, own, potential_.table(),
                                          PairPotential::kShallowSquared, sums);
  const double old_near = sums[0][0] + sums[1][0], new_near = sums[0][1] + sums[1][1];
  const double change = new_near - old_near;
  if (std::isnan(change)) return false;
  // The others, with room for the depth's own rounding; and the rounding
  // of every sum involved (far below 1e-9 of the terms' magnitudes, which
  // the near terms exceed by at most 4 depths a bead).
  const double others = static_cast<double>(around - near);
  const double spread = others * depth * (1.0 + 1e-9);
  const double magnitude = std::fabs(old_near) + std::fabs(new_near) + (4.0 * near + 2.0 * others) * depth;
  const double margin = spread + 1e-9 * magnitude;
  low = change - margin;
  high = change + margin;
  return true;
}

double PairPotentialCost::total(const Double_list& chain, int n) const {
  // Each pair once: the sum of every bead's own cost counts it twice.
  double sum = 0.0;
  for (int i = 0; i < n; ++i) {
    const node& at = chain.at(i);
    sum += bead_costs(chain, i, n, at.x, at.y, at.z).old_cost;
  }
  return sum / 2.0;
}

double PairPotentialCost::change(const Double_list& chain, int n, int index, double x, double y, double z) const {
  const MoveScore costs = bead_costs(chain, index, n, x, y, z);
  return costs.new_cost - costs.old_cost;
}

MoveScore PairPotentialCost::score(const Double_list& chain, int n, int index, double x, double y, double z,
                                   KeptTotal& /*kept*/) const {
  return bead_costs(chain, index, n, x, y, z);
}

const PairPotential* PairPotentialCost::kept_potential() const {
  return weights_.uniform() && weights_.default_weight() == 1 ? &potential_ : nullptr;
}
