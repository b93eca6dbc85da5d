// Benchmarks of ensembles: the built tool on the real sample building K
// models on K threads (-models K -threads K), against one model of the same
// options, both timed from fork to wait4 in the same iteration, so that the
// ratio of the two wall times shows what the threads cost.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench_support.h"

namespace {

// Runs the tool with `options` in a fresh temporary directory (standard
// output to /dev/null), timed from fork to wait4.
TimedRun run_tool(const std::vector<std::string>& options) {
  const std::string dir = make_temporary_directory("chromanneal_ensemble_bench");
  std::vector<std::string> words = {CHROMANNEAL_TOOL, "-i", CHROMANNEAL_EXAMPLE, "-o", "s.txt", "-seed", "7"};
  words.insert(words.end(), options.begin(), options.end());
  const TimedRun timed = run_timed(dir, std::move(words), "/dev/null");
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return timed;
}

// Iteration time: K models on K threads. Counters: one model alone, the
// ratio of the two, the peak resident size of each.
void BM_Ensemble(benchmark::State& state, std::vector<std::string> options) {
  const std::string k = std::to_string(state.range(0));
  std::vector<std::string> ensemble = options;
  for (const std::string& w : {std::string("-models"), k, std::string("-threads"), k}) ensemble.push_back(w);
  double one_total = 0.0, many_total = 0.0;
  long one_kb = 0, many_kb = 0;
  for (auto _ : state) {
    const TimedRun one = run_tool(options);
    const TimedRun many = run_tool(ensemble);
    if (!one.ok || !many.ok) {
      state.SkipWithError("the tool did not end with status 0");
      return;
    }
    state.SetIterationTime(many.seconds);
    one_total += one.seconds;
    many_total += many.seconds;
    one_kb = std::max(one_kb, one.max_rss_kb);
    many_kb = std::max(many_kb, many.max_rss_kb);
  }
  state.counters["one_model_s"] = one_total / static_cast<double>(state.iterations());
  state.counters["ratio"] = many_total / one_total;
  state.counters["one_peak_MiB"] = static_cast<double>(one_kb) / 1024.0;
  state.counters["peak_MiB"] = static_cast<double>(many_kb) / 1024.0;
}

// K = 2, 4, 8, ... up to the machine's cores, and the cores themselves.
void model_counts(benchmark::internal::Benchmark* b) {
  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  for (int k = 2; k < cores; k *= 2) b->Arg(k);
  b->Arg(cores);
}

BENCHMARK_CAPTURE(BM_Ensemble, res_0.5_cost_1, std::vector<std::string>{"-res", "0.5", "-cost", "1"})
    ->Apply(model_counts)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_Ensemble, res_0.01, std::vector<std::string>{"-res", "0.01"})
    ->Apply(model_counts)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
