// Benchmarks of the count cost: one move's change and one whole-chain total on
// a dense 250-bead chain (every pair counted), and the whole -counts 1 run of
// that chain through the built tool (timed from fork to wait4, with the
// child's peak resident size), besides the bundled sample at 10 kb (by
// default and with -balance none); iterative correction and the visibility
// fit of the dense chain;
// the series of count fits of known chains of 250 to 10,000 beads with every
// pair or 10 % of pairs counted.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "restraints/balancing.h"
#include "restraints/count_cost.h"
#include "restraints/visibility_fit.h"

namespace {

constexpr int kDense = 250;

// Counts falling with separation as a power, with Poisson noise: every pair
// of a 250-bead chain (almost all) counted, as full-depth Hi-C is.
ContactData dense_counts() {
  std::mt19937_64 rng(1);
  ContactData data;
  data.bead_count = kDense;
  for (int i = 0; i < kDense; ++i)
    for (int j = i + 1; j < kDense; ++j) {
      std::poisson_distribution<int> count(2000.0 * std::pow(j - i + 1.0, -1.2));
      const int c = count(rng);
      if (c == 0) continue;
      data.pairs.emplace_back(i, j);
      data.counts.push_back(static_cast<std::uint32_t>(c));
    }
  return data;
}

void random_walk(Double_list& chain) {
  std::mt19937_64 rng(2);
  double x = 600, y = 600, z = 600;
  for (int i = 0; i < kDense; ++i) {
    chain.append_node(x, y, z);
    x += static_cast<double>(rng() % 9) - 4.0;
    y += static_cast<double>(rng() % 9) - 4.0;
    z += static_cast<double>(rng() % 9) - 4.0;
  }
}

void BM_CountCostChangeDense250(benchmark::State& state) {
  const CountCost cost(dense_counts(), CountCostSettings{});
  Double_list chain;
  random_walk(chain);
  int bead = 0;
  for (auto _ : state) {
    const node& p = chain.at(bead);
    benchmark::DoNotOptimize(cost.change(chain, kDense, bead, p.x + 1.0, p.y, p.z - 1.0));
    bead = (bead + 97) % kDense;
  }
}
BENCHMARK(BM_CountCostChangeDense250);

void BM_CountCostTotalDense250(benchmark::State& state) {
  const CountCost cost(dense_counts(), CountCostSettings{});
  Double_list chain;
  random_walk(chain);
  for (auto _ : state) benchmark::DoNotOptimize(cost.total(chain, kDense));
}
BENCHMARK(BM_CountCostTotalDense250);

// Iterative correction of the dense 250-bead counts (every pair counted:
// the most work a round can have per bead), and the sample's run at 10 kb
// with -balance none beside its default (which finds those counts too sparse
// to balance).
void BM_IceBalanceDense250(benchmark::State& state) {
  const ContactData data = dense_counts();
  for (auto _ : state) {
    ContactData balanced = data;
    benchmark::DoNotOptimize(ice_balance(balanced).rounds);
  }
}
BENCHMARK(BM_IceBalanceDense250)->Unit(benchmark::kMillisecond);

// The visibility fit of the same counts (-balance fit): its likelihood reads
// every pair of counted beads at each step.
void BM_VisibilityFitDense250(benchmark::State& state) {
  const ContactData data = dense_counts();
  for (auto _ : state) {
    ContactData balanced = data;
    benchmark::DoNotOptimize(fit_visibility(balanced).iterations);
  }
}
BENCHMARK(BM_VisibilityFitDense250)->Unit(benchmark::kMillisecond);

// Runs the tool in `dir` with `args`; the wall time is the iteration's, the
// peak resident size a counter.
void time_tool(benchmark::State& state, const std::string& dir, const std::vector<std::string>& args) {
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
      if (chdir(dir.c_str()) != 0) _exit(127);
      std::freopen("/dev/null", "w", stdout);
      std::vector<char*> argv;
      std::string tool = CHROMANNEAL_TOOL;
      argv.push_back(tool.data());
      std::vector<std::string> copy = args;
      for (std::string& a : copy) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(tool.c_str(), argv.data());
      _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("the run failed");
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    state.counters["peak_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
  }
}

std::string bench_dir() {
  const std::string dir = std::filesystem::temp_directory_path() / "chromanneal_count_bench";
  std::filesystem::create_directories(dir);
  return dir;
}

void BM_CountRunDense250(benchmark::State& state) {
  const std::string dir = bench_dir();
  {
    const ContactData data = dense_counts();
    std::ofstream out(dir + "/dense250.txt");
    for (std::size_t k = 0; k < data.pairs.size(); ++k)
      out << data.pairs[k].first * 1000000 << '\t' << data.pairs[k].second * 1000000 << '\t' << data.counts[k] << '\n';
  }
  time_tool(state, dir, {"-i", "dense250.txt", "-res", "1", "-counts", "1", "-seed", "7", "-o", "s.txt"});
}
BENCHMARK(BM_CountRunDense250)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CountRunSample10kb(benchmark::State& state) {
  time_tool(state, bench_dir(), {"-i", CHROMANNEAL_EXAMPLE, "-res", "0.01", "-counts", "1", "-seed", "7", "-o", "s.txt"});
}
BENCHMARK(BM_CountRunSample10kb)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_CountRunSample10kbUnbalanced(benchmark::State& state) {
  time_tool(state, bench_dir(),
            {"-i", CHROMANNEAL_EXAMPLE, "-res", "0.01", "-counts", "1", "-balance", "none", "-seed", "7", "-o", "s.txt"});
}
BENCHMARK(BM_CountRunSample10kbUnbalanced)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

// A count fit of a known chain: a random walk of unit steps confined to a
// sphere of radius 0.9 N^(1/3), counts Poisson(lambda d^-3) with lambda set so
// that the farthest pairs expect 3 (every pair counted), or of those pairs a
// random tenth (10 %). Written once as a plain file of 100 kb bins, folded
// in one stage on the raw counts.
// The known walk of a count fit's file (its generator's first draws), and
// its coordinates written beside the files as fit_N.xyz (one bead a line),
// which bench/count_fit_recovery.py scores a fit against.
std::vector<double> count_fit_walk(int beads, std::mt19937_64& rng) {
  std::normal_distribution<double> normal;
  const double radius = 0.9 * std::cbrt(static_cast<double>(beads));
  std::vector<double> x(3 * static_cast<std::size_t>(beads), 0.0);
  for (int i = 1; i < beads; ++i) {
    double* p = &x[3 * static_cast<std::size_t>(i)];
    const double* q = p - 3;
    for (;;) {
      double step[3] = {normal(rng), normal(rng), normal(rng)};
      const double norm = std::sqrt(step[0] * step[0] + step[1] * step[1] + step[2] * step[2]);
      for (int k = 0; k < 3; ++k) p[k] = q[k] + step[k] / norm;
      if (p[0] * p[0] + p[1] * p[1] + p[2] * p[2] <= radius * radius) break;
    }
  }
  const std::string truth = bench_dir() + "/fit_" + std::to_string(beads) + ".xyz";
  if (!std::filesystem::exists(truth)) {
    std::ofstream out(truth + ".part");
    out.precision(17);
    for (int i = 0; i < beads; ++i)
      out << x[3 * static_cast<std::size_t>(i)] << ' ' << x[3 * static_cast<std::size_t>(i) + 1] << ' '
          << x[3 * static_cast<std::size_t>(i) + 2] << '\n';
    out.close();
    std::filesystem::rename(truth + ".part", truth);
  }
  return x;
}

std::string count_fit_file(int beads, int percent) {
  const std::string path = bench_dir() + "/fit_" + std::to_string(beads) + "_" + std::to_string(percent) + ".txt";
  std::mt19937_64 rng(static_cast<std::uint64_t>(beads));
  const std::vector<double> x = count_fit_walk(beads, rng);
  if (std::filesystem::exists(path)) return path;
  const double radius = 0.9 * std::cbrt(static_cast<double>(beads));
  const double lambda = 3.0 * std::pow(2.0 * radius, 3.0);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::ofstream out(path + ".part");
  for (int i = 0; i < beads; ++i)
    for (int j = i + 1; j < beads; ++j) {
      double d2 = 0.0;
      for (int k = 0; k < 3; ++k) {
        const double d = x[3 * static_cast<std::size_t>(i) + static_cast<std::size_t>(k)] -
                         x[3 * static_cast<std::size_t>(j) + static_cast<std::size_t>(k)];
        d2 += d * d;
      }
      std::poisson_distribution<long> count(lambda * std::pow(std::max(d2, 0.25), -1.5));
      const long c = count(rng);
      if (c == 0 || (percent < 100 && unit(rng) * 100.0 >= percent)) continue;
      out << i * 100000 + 50000 << '\t' << j * 100000 + 50000 << '\t' << c << '\n';
    }
  out.close();
  std::filesystem::rename(path + ".part", path);
  return path;
}

void BM_CountFit(benchmark::State& state) {
  const std::string path = count_fit_file(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  time_tool(state, bench_dir(),
            {"-i", path, "-res", "0.1", "-stages", "1", "-counts", "1", "-balance", "none", "-seed", "7", "-o", "s.txt"});
}
BENCHMARK(BM_CountFit)
    ->ArgsProduct({{250, 1000, 2500, 5000, 10000}, {100, 10}})
    ->ArgNames({"beads", "percent"})
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

}  // namespace
