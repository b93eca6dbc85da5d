// The model's entry points (see simulation.h): each hands its work to the
// subsystem that owns it and reports what the model prints.
#include "refinement/simulation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/failure.h"
#include "base/number_format.h"
#include "base/output_file.h"
#include "refinement/cooling.h"
#include "refinement/expansion.h"
#include "refinement/fine_tuning.h"
#include "refinement/first_fold.h"
#include "refinement/genome_expansion.h"
#include "refinement/structure_writers.h"
#include "restraints/pair_potential_cost.h"

namespace {

// Whole-number part of a count that crosses the interface as a real.
int whole_count(double count) {
  // The negated test sends NaN to 0 along with zero and negative counts.
  if (!(count > 0.0)) return 0;
  // Larger values are capped before the cast, since converting a double outside int's range is
  // undefined. 3.9 becomes 3.
  return count >= 2147483647.0 ? 2147483647 : static_cast<int>(count);
}

// Text for the reporter, handed on in pieces of about a megabyte.
class ReporterSink final : public TextSink {
 public:
  explicit ReporterSink(Reporter& reporter) : reporter_(reporter) {}
  std::string& buffer() override { return buffer_; }
  void flush_if_large() override {
    if (buffer_.size() > (1 << 20)) finish();
  }
  // Whoever writes through the sink must call this at the end: flush_if_large passes on only a
  // buffer above 1048576 characters, and no destructor hands over the rest. clear() keeps the same
  // string object, so references taken from buffer() stay valid.
  void finish() {
    reporter_.text(buffer_);
    buffer_.clear();
  }

 private:
  Reporter& reporter_;
  std::string buffer_;
};

constexpr const char* kNoGrowthRoom =
    "The size of candidate nodes are 0! initialization failed! There are no enough space. Erase everything "
    "and restar";

}  // namespace

Simulation::Simulation(ModelRestraints restraints_, const ModelSettings& settings_, std::uint64_t seed,
                       Reporter& reporter_)
    : restraints(std::move(restraints_.shared)),
      coarse(std::move(restraints_.coarse)),
      first(std::move(restraints_.first)),
      settings(settings_),
      lattice_size(settings_.lattice_size),
      bead_count(restraints->bead_count()),
      fine_bead_count(restraints->fine_bead_count()),
      state(seed, settings_.temperature),
      reporter(reporter_) {
  // A genome's chromosomes: one chain each, on one lattice.
  if (coarse != nullptr && !coarse->counts().chains.empty()) state.chain.set_chain_starts(coarse->counts().chains.starts);
  if (!restraints->fine_contacts().chains.empty()) state.fine_chain.set_chain_starts(restraints->fine_contacts().chains.starts);
}

void Simulation::expand_genome_chain() {
  GenomeChains coarse_chains;
  coarse_chains.starts = state.chain.chain_starts();
  expand_genome(state.chain, coarse_chains, restraints->fine_contacts().chains, fine_bead_count, state.fine_chain);
}

void Simulation::first_fold(const CoolingPlan& plan, double temperature, double link_limit, int threads) {
  ::first_fold(*this, plan, temperature, link_limit, threads);
}

bool Simulation::grow(ChainId chain, int beads) {
  GrowthRules rules{5 * beads, settings.min_distance, settings.max_distance, false};
  if (grow_chain(state.of(chain), beads, rules, state.rng)) return true;
  reporter.line(kNoGrowthRoom);
  return false;
}

bool Simulation::grow(ChainId chain) {
  const bool fine = chain == ChainId::fine;
  GrowthRules rules{fine ? 5 * fine_bead_count : lattice_size, settings.min_distance, settings.max_distance,
                    state.of(chain).several_chains()};
  // A genome grows inside the sphere that holds it, or in one that leaves
  // each bead a cube of twice the least bead distance when -nucleus is
  // smaller (the walk then always finds room; the sphere presses it after).
  if (rules.from_middle && !fine) {
    rules.within_middle = std::max(count_cost(ChainId::coarse).confinement().radius(),
                                   Confinement::compact_radius(bead_count, 2.0 * settings.min_distance));
  }
  if (grow_chain(state.of(chain), fine ? fine_bead_count : bead_count, rules, state.rng)) return true;
  reporter.line(kNoGrowthRoom);
  return false;
}

bool Simulation::rand_initialize() { return grow(ChainId::coarse); }

bool Simulation::grow_fine_chain() { return grow(ChainId::fine); }

CoolingCounters Simulation::cool(const CoolingPlan& plan) { return run_cooling(*this, plan); }

long long Simulation::fine_tune(long long moves) { return ::fine_tune(*this, moves); }

std::vector<node> Simulation::find_neighbours_init(const Double_list& list) {
  return next_bead_candidates(list, GrowthRules{lattice_size, settings.min_distance, settings.max_distance},
                              state.rng);
}

MoveCandidates Simulation::around_pos(int chain_selector, int bead, int count, double link_limit) {
  // The leading :: is needed: without it the name would find this member function instead of the
  // free one.
  return ::around_pos(state.of(chain_of_selector(chain_selector)), bead, count, link_limit);
}

std::uint32_t Simulation::around_mask(int chain_selector, int bead, int count, double link_limit) {
  return ::around_mask(state.of(chain_of_selector(chain_selector)), bead, count, link_limit, state.link_masks);
}

double Simulation::calculate_cost1(double bead, double chain_selector, double count) {
  const ChainId chain = chain_of_selector(chain_selector);
  const Double_list& list = state.of(chain);
  const int n = whole_count(count);
  if (n == 0 || (n == 1 && bead == 1.0)) return 0.0;
  // The beads are read as the list's getters read them, with their failures.
  if (list.size == 0) fail(kEmptyChainGet);
  if (!(bead > 0.0)) fail(kBadPosition);
  if (n > list.size || std::ceil(bead) > static_cast<double>(list.size)) {
    fail(kBeyondGet);
  }
  const int index = bead <= 1.0 ? 0 : static_cast<int>(std::ceil(bead)) - 1;
  const node& at = list.at(index);
  return pair_cost(chain).bead_costs(list, index, n, at.x, at.y, at.z).old_cost;
}

double Simulation::calculate_cost2(double /*bead*/) {
  // Every pair of beads 1..bead_count is read; a shorter chain fails as its
  // getters would.
  if (bead_count >= 2) {
    if (state.chain.size == 0) fail(kEmptyChainGet);
    if (state.chain.size < bead_count) fail(kBeyondGet);
  }
  return cost(CostKind::restraint, ChainId::coarse).total(state.chain, bead_count);
}

int Simulation::expand_list(double res) {
  const int fallbacks = expand_chain(state.chain, bead_count, fine_bead_count, res, settings.expansion_index,
                                     state.rng, state.fine_chain, settings.count_expansion);
  std::string message;
  append_int(message, fallbacks);
  message += " out of ";
  append_int(message, fine_bead_count);
  message +=
      "segments cannot be expanded using the preferred approach due to no enough space for newly-added "
      "high-resolution beads. Usually this is OK; and you do not need to anything. But if you want, you can "
      "slightly increase the expansion index by -e parameter. The current expansion index is ";
  append_real(message, settings.expansion_index);
  message += ".";
  reporter.line(message);
  return 1;
}

void Simulation::release_coarse_restraints() {
  coarse.reset();
  state.release_coarse();
}

void Simulation::print_list_to_file(const char* path) {
  OutputFile file;
  if (!file.open(path)) {
    // Without a file the coordinates go to the screen, after a message that
    // has no line end of its own.
    ReporterSink screen(reporter);
    screen.buffer() = "Unable to open the output file! Print the coordinates onto screen!";
    write_coordinate_list(state.chain, bead_count, screen);
    screen.finish();
    reporter.flush();
    return;
  }
  write_coordinate_list(state.chain, bead_count, file);
  if (!file.finish()) fail_unfinished(path);
}

void Simulation::print_pdb_format() {
  ReporterSink screen(reporter);
  write_pdb_listing(state.chain, bead_count, screen);
  screen.finish();
  reporter.flush();
}

bool Simulation::print_fine_structure(const std::string& path, bool* opened) {
  return write_fine_layout(ChainId::fine, path, opened);
}

bool Simulation::print_chain_in_fine_layout(const std::string& path, bool* opened) {
  return write_fine_layout(ChainId::coarse, path, opened);
}

bool Simulation::write_fine_layout(ChainId chain, const std::string& path, bool* opened) {
  OutputFile file;
  *opened = file.open(path);
  if (!*opened) return false;
  write_fine_structure(state.of(chain), file);
  return file.finish();
}
