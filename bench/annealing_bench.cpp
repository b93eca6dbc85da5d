// Benchmarks of the Metropolis move: trials per second of
// Simulation::simulate_once(cost_mode, 0) from a freshly initialised chain,
// on the real sample at 0.5 Mb (499 beads) and on synthetic contact sets of
// 250 to 10,000 beads, at the start temperature 10 and at 0.01, for the pair
// potential (cost mode 0) and the restraint cost (cost mode 1); for cost
// mode 0 also with the move cache turned off ("scan").
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bench_support.h"
#include "restraints/contacts_reader.h"
#include "restraints/delta_matrix.h"
#include "run/settings.h"
#include "refinement/simulation.h"

namespace {

constexpr std::uint64_t kSeed = 12345;

struct SampleMatrices {
  Matrix contacts;
  Matrix delta;
  double delta_seconds = 0.0;  // time calculate_t1 took for them
};

SampleMatrices sample_restraints() {
  SampleMatrices r;
  r.contacts = read_correlation(0.5, CHROMANNEAL_EXAMPLE);
  const auto start = std::chrono::steady_clock::now();
  r.delta = calculate_t1(static_cast<double>(r.contacts.size()), r.contacts, Settings{}.mu2);
  r.delta_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return r;
}

// About five contacts per bead, as in the sample at 0.5 Mb: seven in ten
// partners lie within 50 bins (log-uniform distance), the rest anywhere.
SampleMatrices synthetic_restraints(int n) {
  std::mt19937_64 rng(static_cast<std::uint64_t>(n));
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  ContactData data;
  data.bead_count = n;
  for (int i = 0; i < n; ++i) {
    for (int k = 0; k < 5; ++k) {
      const int d = unit(rng) < 0.7 ? static_cast<int>(std::exp(unit(rng) * std::log(50.0)))
                                    : 1 + static_cast<int>(unit(rng) * (n - 1));
      if (d >= 1 && i + d < n) data.pairs.emplace_back(i, i + d);
    }
  }
  std::sort(data.pairs.begin(), data.pairs.end());
  data.pairs.erase(std::unique(data.pairs.begin(), data.pairs.end()), data.pairs.end());
  SampleMatrices r;
  r.contacts = dense_contact_matrix(data, "synthetic contacts");
  const auto start = std::chrono::steady_clock::now();
  r.delta = calculate_t1(n, r.contacts, Settings{}.mu2);
  r.delta_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return r;
}

// The restraints of the last synthetic size asked for: benchmarks of one size
// run one after another, a 10,000-bead pair of matrices takes 1.6 GB, and
// its delta matrix takes calculate_t1 several seconds.
const SampleMatrices& synthetic_cached(int n) {
  static int cached_n = -1;
  static SampleMatrices cached;
  if (cached_n != n) {
    cached = SampleMatrices{};
    cached = synthetic_restraints(n);
    cached_n = n;
  }
  return cached;
}

const SampleMatrices& sample_cached() {
  static const SampleMatrices r = sample_restraints();
  return r;
}

// The model as the run builds it (default settings, lattice edge 5 x N),
// with its chain initialised.
std::unique_ptr<Simulation> initialised_model(const SampleMatrices& r, double temperature) {
  const Settings s;
  const int n = static_cast<int>(r.contacts.size());
  ModelSettings model_settings = s.model_settings(n);
  model_settings.temperature = temperature;
  auto model = std::make_unique<Simulation>(
      make_restraints(n, r.contacts, r.delta, 0, ContactData{0, {}}, s.mu2, s.cost_settings()),
      model_settings, kSeed);
  QuietStdout quiet;
  while (!model->rand_initialize()) {
  }
  return model;
}

void run_trials(benchmark::State& state, const SampleMatrices& r, int mode, double temperature, long trials,
                bool move_cache = true) {
  auto model = initialised_model(r, temperature);
  model->state.keep_move_cache = move_cache;
  // One untimed trial builds the pair weights or the restraint tables.
  model->simulate_once(mode, 0);
  double seconds = 0.0;
  long kept = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (long k = 0; k < trials; ++k) kept += model->simulate_once(mode, 0) ? 1 : 0;
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  const double all = static_cast<double>(trials) * static_cast<double>(state.iterations());
  state.counters["beads"] = static_cast<double>(r.contacts.size());
  state.counters["trials"] = all;
  state.counters["trials_per_s"] = all / seconds;
  state.counters["kept_fraction"] = static_cast<double>(kept) / all;
  state.counters["rss_MiB"] = resident_mib();
  state.counters["delta_setup_s"] = r.delta_seconds;
}

constexpr long kTrialsMode0 = 2'000'000;
constexpr long kTrialsMode1 = 200'000;

long trials_for(int mode, int n) {
  if (mode == 0) return kTrialsMode0;
  // Mode 1 costs O(N) per trial: fewer trials for the long chains.
  return n >= 10'000 ? 10'000 : n >= 2'000 ? 100'000 : kTrialsMode1;
}

[[maybe_unused]] const bool registered = [] {
  const double temperatures[] = {10.0, 0.01};
  for (int mode : {0, 1}) {
    for (double t : temperatures) {
      const std::string name = "BM_SimulateOnce_Sample/mode:" + std::to_string(mode) + "/T:" + (t == 10.0 ? "10" : "0.01");
      benchmark::RegisterBenchmark(name.c_str(), [mode, t](benchmark::State& state) {
        run_trials(state, sample_cached(), mode, t, trials_for(mode, 499));
      })->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
    }
  }
  // The pair potential without the move cache: every trial scans the
  // neighbours of the moved bead.
  for (double t : temperatures) {
    const std::string name = std::string("BM_SimulateOnce_Sample/mode:0/T:") + (t == 10.0 ? "10" : "0.01") + "/scan";
    benchmark::RegisterBenchmark(name.c_str(), [t](benchmark::State& state) {
      run_trials(state, sample_cached(), 0, t, kTrialsMode0, false);
    })->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
  }
  for (int n : {250, 499, 2000, 10000}) {
    for (int mode : {0, 1}) {
      for (double t : temperatures) {
        const std::string name = "BM_SimulateOnce_Synthetic/beads:" + std::to_string(n) + "/mode:" +
                                 std::to_string(mode) + "/T:" + (t == 10.0 ? "10" : "0.01");
        benchmark::RegisterBenchmark(name.c_str(), [n, mode, t](benchmark::State& state) {
          run_trials(state, synthetic_cached(n), mode, t, trials_for(mode, n));
        })->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
      }
    }
    const std::string scan = "BM_SimulateOnce_Synthetic/beads:" + std::to_string(n) + "/mode:0/T:10/scan";
    benchmark::RegisterBenchmark(scan.c_str(), [n](benchmark::State& state) {
      run_trials(state, synthetic_cached(n), 0, 10.0, kTrialsMode0, false);
    })->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
  }
  return true;
}();

}  // namespace
