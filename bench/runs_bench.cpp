// Benchmarks of whole runs: the built tool on the real sample with a fixed
// seed (single-stage at 1 and 0.5 Mb, two-stage at 0.25 to 0.001 Mb), timed
// from fork to wait4 with the child's peak resident size and its number of
// cooling levels; and, in this process, the two phases of a two-stage run
// after the cooling: the resolution expansion and the fine-tuning moves.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench_support.h"
#include "restraints/contacts_reader.h"
#include "restraints/delta_matrix.h"
#include "restraints/pair_weights.h"
#include "refinement/cooling.h"
#include "run/run_inputs.h"
#include "run/settings.h"
#include "refinement/simulation.h"

namespace {

constexpr int kSeed = 7;

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A fresh temporary directory, removed with everything in it.
class TempDir {
 public:
  TempDir() {
    path_ = make_temporary_directory("chromanneal_runs_bench");
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

struct RunOutcome : TimedRun {
  int levels = 0;  // "Temperature: " lines: one per cooling level
};

// Runs the tool in `dir` with its standard output in a file there (read back
// for the cooling levels), timed from fork to wait4.
RunOutcome run_tool_once(const std::string& dir, const std::string& res) {
  const std::string out_path = dir + "/stdout.txt";
  RunOutcome outcome;
  static_cast<TimedRun&>(outcome) = run_timed(dir,
                                              {CHROMANNEAL_TOOL, "-i", CHROMANNEAL_EXAMPLE, "-o", "structure.txt",
                                               "-res", res, "-seed", std::to_string(kSeed)},
                                              out_path);
  if (!outcome.ok) return outcome;
  std::ifstream out(out_path);
  for (std::string line; std::getline(out, line);)
    if (line.rfind("Temperature: ", 0) == 0) ++outcome.levels;
  return outcome;
}

void BM_Run(benchmark::State& state, std::string res) {
  double total = 0.0;
  long peak_kb = 0;
  int levels = 0;
  // The child starts as a copy of this process, and its peak size counts
  // that copy: report this process's size too.
  const double launcher = resident_mib();
  for (auto _ : state) {
    TempDir dir;
    const RunOutcome r = run_tool_once(dir.path(), res);
    if (!r.ok) {
      state.SkipWithError("the tool did not end with status 0");
      return;
    }
    state.SetIterationTime(r.seconds);
    total += r.seconds;
    peak_kb = std::max(peak_kb, r.max_rss_kb);
    levels = r.levels;
  }
  state.counters["peak_MiB"] = static_cast<double>(peak_kb) / 1024.0;
  state.counters["launcher_rss_MiB"] = launcher;
  state.counters["levels"] = levels;
  state.counters["wall_s"] = total / static_cast<double>(state.iterations());
}
BENCHMARK_CAPTURE(BM_Run, single_res_1, std::string("1"))->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_Run, single_res_0.5, std::string("0.5"))->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_Run, two_stage_res_0.25, std::string("0.25"))->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_Run, two_stage_res_0.1, std::string("0.1"))->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_Run, two_stage_res_0.01, std::string("0.01"))->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_Run, two_stage_res_0.001, std::string("0.001"))->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// The two-stage model after its cooling, built as the two-stage run builds
// it (default settings, fixed seed).
std::unique_ptr<Simulation> cooled_two_stage_model(double res, const Settings& s) {
  const std::string path = CHROMANNEAL_EXAMPLE;
  std::vector<ContactReading> readings = read_contacts_once(
      path, {ReadingRequest{kCoarseResolution, true}, ReadingRequest{res, PairWeights::needs_pairs(s.mu2, s.theta1)}});
  ContactData coarse = readings[0].take();
  Matrix contacts = dense_contact_matrix(coarse, path);
  const int n = coarse.bead_count;
  ContactData fine = readings[1].take();
  const int fine_count = fine.bead_count;
  Matrix delta = calculate_t1(n, contacts, s.mu2);
  auto model = std::make_unique<Simulation>(
      make_restraints(n, std::move(contacts), std::move(delta), fine_count, std::move(fine), s.mu2,
                                   s.cost_settings()),
      s.model_settings(n), kSeed);
  while (!model->rand_initialize()) {
  }
  run_cooling(*model, s.cost);
  model->release_coarse_restraints();
  return model;
}

void BM_TwoStagePhases(benchmark::State& state, double res) {
  const Settings s;
  double setup = 0.0, expand = 0.0, tune = 0.0;
  long long moves = 0;
  int fine_beads = 0;
  for (auto _ : state) {
    QuietStdout quiet;
    auto start = std::chrono::steady_clock::now();
    auto model = cooled_two_stage_model(res, s);
    setup += seconds_since(start);

    start = std::chrono::steady_clock::now();
    model->expand_list(res);
    const double e = seconds_since(start);

    start = std::chrono::steady_clock::now();
    model->state.temperature = s.fine_temperature;
    moves = static_cast<long long>(model->fine_bead_count) * s.times;
    model->simulate_many(2, 2, moves);
    const double t = seconds_since(start);

    fine_beads = model->state.fine_chain.size;
    expand += e;
    tune += t;
    state.SetIterationTime(e + t);
  }
  const double iterations = static_cast<double>(state.iterations());
  state.counters["fine_beads"] = fine_beads;
  state.counters["setup_s"] = setup / iterations;
  state.counters["expand_s"] = expand / iterations;
  state.counters["finetune_s"] = tune / iterations;
  state.counters["finetune_trials_per_s"] = static_cast<double>(moves) * iterations / tune;
}
BENCHMARK_CAPTURE(BM_TwoStagePhases, res_0.25, 0.25)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_TwoStagePhases, res_0.1, 0.1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_TwoStagePhases, res_0.01, 0.01)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_TwoStagePhases, res_0.001, 0.001)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
