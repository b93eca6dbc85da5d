// The stretch trial (see stretch_move.h).
#include "refinement/stretch_move.h"

#include "lattice/acceptance.h"
#include "lattice/link_masks.h"
#include "refinement/count_pyramid.h"
#include "restraints/count_cost.h"

namespace {

// The mix chosen on known chains (see stretch_moves_for).
constexpr std::uint64_t kStretchShare = 300;
constexpr int kLongestStretch = 8;
constexpr std::uint64_t kPivotShare = 200;
constexpr int kLongestPivot = 30;
constexpr double kLeastRowWeights = 1.0;  // the least temperature, in row weights

// The places of beads first..last after a drawn move, into `to`. A
// translation moves every bead by one of the 26 steps; a pivot turns the
// beads about `centre` by one of the 47 symmetries of the lattice other than
// the identity (the axes permuted, each perhaps reversed): both keep every
// distance within the stretch, and a pivot the link to its centre.
void translated(const Double_list& list, int first, int last, Random& rng, std::vector<node>& to) {
  int slot = static_cast<int>(rng.below(26));
  slot += slot >= 13;
  const double dx = slot / 9 - 1, dy = slot / 3 % 3 - 1, dz = slot % 3 - 1;
  to.clear();
  for (int k = first; k <= last; ++k) {
    const node& p = list.at(k);
    to.push_back(node{p.x + dx, p.y + dy, p.z + dz});
  }
}

void pivoted(const Double_list& list, int first, int last, const node& centre, Random& rng, std::vector<node>& to) {
  static constexpr int kAxes[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  const int symmetry = 1 + static_cast<int>(rng.below(47));
  const int* axes = kAxes[symmetry / 8];
  const double sign[3] = {symmetry & 1 ? -1.0 : 1.0, symmetry & 2 ? -1.0 : 1.0, symmetry & 4 ? -1.0 : 1.0};
  const double c[3] = {centre.x, centre.y, centre.z};
  to.clear();
  for (int k = first; k <= last; ++k) {
    const node& p = list.at(k);
    const double r[3] = {p.x - centre.x, p.y - centre.y, p.z - centre.z};
    to.push_back(node{c[0] + sign[0] * r[axes[0]], c[1] + sign[1] * r[axes[1]], c[2] + sign[2] * r[axes[2]]});
  }
}

}  // namespace

StretchMoves stretch_moves_for(const CountCost& cost) {
  if (!cost.likelihood() || cost.bead_count() >= kLeastPyramidBeads) return StretchMoves{};
  return StretchMoves{kStretchShare, kLongestStretch, kPivotShare, kLongestPivot,
                      kLeastRowWeights * cost.row_weight()};
}

bool stretch_trial(const ChainCost& cost, Double_list& list, int count, const StretchMoves& moves, double link_limit,
                   double temperature, Random& rng, KeptTotal& kept, StretchScratch& scratch, double& current) {
  if (count < 3) return false;
  std::vector<node>& to = scratch.to;
  int first = 0, last = 0;
  if (rng.below(StretchMoves::kShareSteps) < moves.pivot_share) {
    // An end of the chain, turned about the bead next to it.
    const int most = moves.longest_pivot < count - 1 ? moves.longest_pivot : count - 1;
    const int length = 1 + static_cast<int>(rng.below(static_cast<std::uint64_t>(most)));
    const bool at_start = rng.below(2) == 0;
    first = at_start ? 0 : count - length;
    last = first + length - 1;
    pivoted(list, first, last, list.at(at_start ? last + 1 : first - 1), rng, to);
  } else {
    const int most = moves.longest < count ? moves.longest : count;
    if (most < 2) return false;
    const int length = 2 + static_cast<int>(rng.below(static_cast<std::uint64_t>(most - 1)));
    first = static_cast<int>(rng.below(static_cast<std::uint64_t>(count - length + 1)));
    last = first + length - 1;
    translated(list, first, last, rng, to);
  }

  const double bound = static_cast<double>(5 * count);
  auto inside = [bound](double v) { return 0.0 <= v && v < bound; };
  for (const node& p : to)
    if (!inside(p.x) || !inside(p.y) || !inside(p.z)) return false;
  const LinkTest link(link_limit);
  auto too_long = [&](const node& a, const node& b) {
    const double ex = a.x - b.x, ey = a.y - b.y, ez = a.z - b.z;
    return link.too_long((ex * ex + ey * ey) + ez * ez);
  };
  if (first > 0 && list.linked_to_next(first - 1) && too_long(to.front(), list.at(first - 1))) return false;
  if (last + 1 < count && list.linked_to_next(last) && too_long(to.back(), list.at(last + 1))) return false;

  // The kept total brought up to the chain as any trial would (a move of
  // the first bead onto its own place): the state the move starts from.
  const double old_cost = cost.kept_cost(list, count, first, kept);
  cost.keep(list, old_cost, kept);
  // The change, one bead at a time, each moved before the next is scored.
  scratch.from.clear();
  scratch.changes.clear();
  for (int k = first; k <= last; ++k) scratch.from.push_back(list.at(k));
  double change = 0.0;
  for (int k = first; k <= last; ++k) {
    const node& p = to[static_cast<std::size_t>(k - first)];
    scratch.changes.push_back(cost.change(list, count, k, p.x, p.y, p.z));
    change += scratch.changes.back();
    list.move_bead(k, p.x, p.y, p.z);
  }
  bool keep = change <= 0.0 || accept_rise(change, temperature, rng.draw());
  // The stretch's beads keep distinct places; another bead may hold one.
  for (int k = first; keep && k <= last; ++k) {
    const node& p = list.at(k);
    keep = !cost.forbids(list, count, k, p.x, p.y, p.z);
  }
  // Back to the state the kept total describes; a kept move is then made
  // again through the cost's trials, so that its kept totals follow it
  // (each bead's change as found above, on the same places).
  for (int k = last; k >= first; --k) {
    const node& p = scratch.from[static_cast<std::size_t>(k - first)];
    list.move_bead(k, p.x, p.y, p.z);
  }
  kept.version = list.version();
  double new_cost = old_cost;
  for (int k = first; keep && k <= last; ++k) {
    const node& p = to[static_cast<std::size_t>(k - first)];
    new_cost = cost.score_known(list, count, k, p.x, p.y, p.z, kept, scratch.changes[static_cast<std::size_t>(k - first)])
                   .new_cost;
    list.move_bead(k, p.x, p.y, p.z);
    cost.keep(list, new_cost, kept);
  }
  current = keep ? new_cost : old_cost;
  return keep;
}
