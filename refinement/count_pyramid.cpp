// The count fit in levels (see count_pyramid.h).
#include "refinement/count_pyramid.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "base/interrupt.h"
#include "lattice/chain_init.h"
#include "base/number_format.h"
#include "refinement/count_annealing.h"
#include "refinement/expansion.h"
#include "restraints/count_levels.h"

namespace {

// A level's span of one link of the level before, in that level's units: k
// links of a chain that follows its counts span about k^0.6 links (as the
// expansion's counted span, refinement/expansion.h); 0.4 k^0.6 was the best
// of 0.3 to 1.6 on known chains of 2,500 beads (the recovery benchmark).
double level_scale(int k) { return kLevelSpan * std::pow(static_cast<double>(k), 0.6); }

// The chain's own contacts and the settings of its count cost.
const ContactData& chain_contacts(const Simulation& model, ChainId chain) {
  return chain == ChainId::fine ? model.restraints->fine_contacts() : model.coarse_restraints().counts();
}

CountCostSettings cost_settings(const Simulation& model, ChainId chain) {
  return chain == ChainId::fine ? model.restraints->fine_count_settings() : model.coarse_restraints().count_settings();
}

// Whether bead `index` of `list` could stand at lattice point q: no other
// bead closer than the least bead distance (or at 2 sqrt 2), and links to its
// chain neighbours no longer than `link_limit`.
bool fits_at(const Double_list& list, int index, const node& q, double link_limit) {
  for (int j : {index - 1, index + 1}) {
    if (j < 0 || j >= list.size) continue;
    const node& o = list.at(j);
    const double dx = o.x - q.x, dy = o.y - q.y, dz = o.z - q.z;
    if (std::sqrt(dx * dx + dy * dy + dz * dz) > link_limit) return false;
  }
  bool fits = true;
  list.index().for_each_near(q.x, q.y, q.z, q.x, q.y, q.z, kMinDistance, [&](const SpatialIndex::Point& p) {
    if (p.id == index || !fits) return;
    const double dx = p.x - q.x, dy = p.y - q.y, dz = p.z - q.z;
    const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (d < kMinDistance || d == kForbiddenDistance) fits = false;
  });
  return fits;
}

// Puts the beads an expansion left off the lattice (those it drew on the
// straight line) on the nearest lattice point where they fit, when one lies
// within two steps: a bead off the lattice moves only off it, and the count
// cost keeps lattice beads apart only from each other.
void snap_to_lattice(Double_list& list, double link_limit) {
  std::vector<node> near;
  for (int i = 0; i < list.size; ++i) {
    const node p = list.at(i);
    if (Double_list::on_lattice(p.x, p.y, p.z)) continue;
    near.clear();
    const double rx = std::round(p.x), ry = std::round(p.y), rz = std::round(p.z);
    for (int dx = -2; dx <= 2; ++dx)
      for (int dy = -2; dy <= 2; ++dy)
        for (int dz = -2; dz <= 2; ++dz) near.push_back(node{rx + dx, ry + dy, rz + dz});
    auto distance2 = [&](const node& q) {
      const double dx = q.x - p.x, dy = q.y - p.y, dz = q.z - p.z;
      return dx * dx + dy * dy + dz * dz;
    };
    std::stable_sort(near.begin(), near.end(), [&](const node& a, const node& b) { return distance2(a) < distance2(b); });
    for (const node& q : near) {
      if (fits_at(list, i, q, link_limit)) {
        list.move_bead(i, q.x, q.y, q.z);
        break;
      }
    }
  }
}

// Expands the `beads` beads of `list` in place to `level_beads`, `k` a bead.
void expand_level(Double_list& list, int beads, int level_beads, int k, Random& rng, Double_list& scratch) {
  expand_chain_by(list, beads, level_beads, k, level_scale(k), rng, scratch);
  list.clear();
  for (int i = 0; i < scratch.size; ++i) {
    const node& p = scratch.at(i);
    list.append_node(p.x, p.y, p.z);
  }
  scratch.clear();
}

}  // namespace

std::vector<int> count_level_factors(int beads) {
  if (beads < kLeastPyramidBeads) return {1};
  return {kLevelStep, 1};
}

CoolingCounters fit_count_pyramid(Simulation& model, const CountPyramidPlan& plan) {
  const ChainId chain = plan.chain;
  const ContactData& contacts = chain_contacts(model, chain);
  const CountCostSettings settings = cost_settings(model, chain);
  CoolingCounters all;
  std::unique_ptr<CountCost> level_cost;
  Double_list expanded;
  int beads = 0;
  for (std::size_t l = 0; l < plan.factors.size(); ++l) {
    const int factor = plan.factors[l];
    const bool last = l + 1 == plan.factors.size();
    model.clear_count_level();
    std::unique_ptr<CountCost> next;
    if (!last) next = std::make_unique<CountCost>(summed_contacts(contacts, factor), settings);
    const CountCost& cost = last ? model.count_cost(chain) : *next;
    const int level_beads = cost.bead_count();
    Double_list& list = model.state.of(chain);
    if (l == 0) {
      while (!model.grow(chain, level_beads)) {
      }
      // From here a signal stops the run after its current move.
      defer_interrupts();
      model.reporter.line(plan.cooling_line);
    } else {
      const int k = plan.factors[l - 1] / factor;
      expand_level(list, beads, level_beads, k, model.state.rng, expanded);
    }
    beads = level_beads;
    level_cost = std::move(next);
    const CountAnnealing annealing =
        count_annealing(cost, l == 0 ? plan.temperature : plan.level_temperature, plan.d1, chain);
    if (l > 0) snap_to_lattice(list, annealing.link_limit);
    if (!last) model.set_count_level(chain, level_cost.get(), annealing.link_limit);
    else if (chain == ChainId::fine) model.set_fine_link_limit(annealing.link_limit);
    model.state.kept_total(chain) = KeptTotal{};
    model.state.current_cost = cost.total(list, level_beads);
    model.set_temperature(annealing.start_temperature);
    std::string line = "Annealing ";
    append_int(line, level_beads);
    line += last ? " beads on their counts." : " beads on counts summed by ";
    if (!last) {
      append_int(line, factor);
      line += ".";
    }
    model.reporter.line(line);
    CoolingPlan cooling = annealing.cooling;
    cooling.trials_per_bead = plan.trials_per_bead;
    cooling.kept_per_bead = plan.kept_per_bead;
    if (l > 0) cooling.exhausted_to_stop = kExhaustedExpandedLevels;
    const CoolingCounters c = model.cool(cooling);
    all.levels.insert(all.levels.end(), c.levels.begin(), c.levels.end());
    all.level += c.level;
    if (c.interrupted) {
      all.interrupted = true;
      if (!last) {
        // The structure of the moment has all the chain's beads.
        model.clear_count_level();
        expand_level(list, beads, model.beads(chain), factor, model.state.rng, expanded);
        model.state.kept_total(chain) = KeptTotal{};
      }
      return all;
    }
  }
  return all;
}
