// Benchmarks of the count cost: one move's change and one whole-chain total on
// a dense 250-bead chain (every pair counted), and the whole -counts 1 run of
// that chain through the built tool (timed from fork to wait4, with the
// child's peak resident size), besides the bundled sample at 10 kb (by
// default and with -balance none); iterative correction of the dense chain.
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

}  // namespace
