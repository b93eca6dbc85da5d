// A genome's first fold (see first_fold.h).
#include "refinement/first_fold.h"

#include <cmath>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "base/interrupt.h"
#include "base/invariant.h"
#include "refinement/genome_expansion.h"
#include "refinement/simulation.h"

namespace {

class QuietReporter final : public Reporter {
 public:
  void line(std::string_view) override {}
  void text(std::string_view) override {}
  void flush() override {}
};

// The folds of first_fold on `threads` threads: fold t from the model's
// t-th draw, on thread t mod `threads`, each thread keeping the best of its
// own folds by fold_kept_before, the best of those the run's.
template <class FoldFrom>
std::unique_ptr<Simulation> shared_folds(Simulation& model, int threads, FoldFrom& fold_from) {
  std::vector<std::uint64_t> seeds(kFirstFoldTries);
  for (std::uint64_t& seed : seeds) seed = model.state.rng.draw();
  struct Kept {
    std::unique_ptr<Simulation> fold;
    double total = 0.0;
    int index = -1;
  };
  auto before = [](double total, int index, const Kept& kept) {
    return kept.fold == nullptr || fold_kept_before(total, index, kept.total, kept.index);
  };
  std::mutex mutex;
  std::exception_ptr failure;
  std::vector<Kept> kept(static_cast<std::size_t>(threads));
  // Thread `first` folds first, first + step, ... (a stop request or another
  // thread's failure ends its folds).
  auto work = [&](int first, int step) {
    Kept& own = kept[static_cast<std::size_t>(first)];
    try {
      for (int index = first; index < kFirstFoldTries; index += step) {
        {
          std::lock_guard<std::mutex> lock(mutex);
          if (failure) return;
        }
        double total = 0.0;
        std::unique_ptr<Simulation> fold = fold_from(seeds[static_cast<std::size_t>(index)], total);
        if (before(total, index, own)) own = Kept{std::move(fold), total, index};
        if (stop_requested()) return;
      }
    } catch (...) {
      std::lock_guard<std::mutex> lock(mutex);
      if (!failure) failure = std::current_exception();
    }
  };
  std::vector<std::thread> helpers;
  int begun = 1;
  for (; begun < threads; ++begun) {
    try {
      helpers.emplace_back(work, begun, threads);
    } catch (const std::system_error&) {
      break;
    }
  }
  work(0, threads);
  // Where the system started fewer threads, this one takes their folds too.
  for (int t = begun; t < threads && !stop_requested(); ++t) work(t, threads);
  for (std::thread& helper : helpers) helper.join();
  if (failure) std::rethrow_exception(failure);
  Kept best;
  for (Kept& k : kept)
    if (k.fold != nullptr && before(k.total, k.index, best)) best = std::move(k);
  return std::move(best.fold);
}

}  // namespace

bool fold_kept_before(double total, int index, double other_total, int other_index) {
  // Ranks: the first fold's total that is not a number, then the numbers,
  // then the other totals that are not.
  auto rank = [](double t, int i) { return std::isnan(t) ? (i == 0 ? 0 : 2) : 1; };
  const int r = rank(total, index), s = rank(other_total, other_index);
  if (r != s) return r < s;
  return r == 1 && total != other_total ? total < other_total : index < other_index;
}

bool folds_first(const ContactData& first) {
  return !first.chains.empty() &&
         first.bead_count >= kFirstFoldBeadsPerChromosome * static_cast<long long>(first.chains.size());
}

void first_fold(Simulation& model, const CoolingPlan& plan, double temperature, double link_limit, int threads) {
  CHROMANNEAL_ASSERT(model.first != nullptr && model.coarse != nullptr, "a first fold without its counts");
  const std::shared_ptr<const CoarseRestraints> counts = std::move(model.first);
  const int beads = counts->counts().bead_count;
  ModelSettings settings = model.settings;
  settings.lattice_size = 5 * beads;
  settings.temperature = temperature;
  settings.d1 = link_limit;
  QuietReporter quiet;
  const auto shared =
      std::make_shared<const Restraints>(beads, 0, ContactData{0, {}}, 0.0, model.restraints->settings());
  auto fold_from = [&](std::uint64_t seed, double& total) {
    auto fold = std::make_unique<Simulation>(ModelRestraints{shared, counts, nullptr}, settings, seed, quiet);
    while (!fold->grow(ChainId::coarse)) {
    }
    fold->cool(plan);
    total = fold->count_cost(ChainId::coarse).total(fold->state.chain, beads);
    return fold;
  };
  std::unique_ptr<Simulation> best;
  if (threads <= 1) {
    double best_total = 0.0;
    for (int t = 0; t < kFirstFoldTries; ++t) {
      double total = 0.0;
      std::unique_ptr<Simulation> fold = fold_from(model.state.rng.draw(), total);
      if (best == nullptr || total < best_total) {
        best = std::move(fold);
        best_total = total;
      }
      if (stop_requested()) break;
    }
  } else {
    best = shared_folds(model, threads, fold_from);
  }
  GenomeChains from;
  from.starts = best->state.chain.chain_starts();
  expand_genome(best->state.chain, from, model.coarse->counts().chains, model.bead_count, model.state.chain);
}
