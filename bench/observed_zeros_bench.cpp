// Benchmarks of the observed zeros found near a move: one move's change on
// 2,666 counted beads (a mouse genome at 1 Mb) of reach 31, the beads on
// distinct lattice points of a ball whose radius is the argument: 20 (as
// compact as the confining sphere packs such a genome: most beads within
// reach, read in order) to 320 (a few within reach, read through the index).
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <set>
#include <tuple>
#include <vector>

#include "lattice/double_list.h"
#include "restraints/observed_zeros.h"

namespace {

constexpr int kBeads = 2666;
constexpr double kReach = 31.3;

void ball(Double_list& chain, double radius) {
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> coordinate(-radius, radius);
  std::set<std::tuple<double, double, double>> taken;
  while (chain.size < kBeads) {
    const double x = std::round(coordinate(rng)), y = std::round(coordinate(rng)), z = std::round(coordinate(rng));
    if (x * x + y * y + z * z > radius * radius || !taken.insert({x, y, z}).second) continue;
    chain.append_node(1000.0 + x, 1000.0 + y, 1000.0 + z);
  }
}

void BM_ObservedZerosChange(benchmark::State& state) {
  Double_list chain;
  ball(chain, static_cast<double>(state.range(0)));
  const ObservedZeros zeros(kReach, 1.0, std::vector<char>(kBeads, 1));
  int bead = 0;
  for (auto _ : state) {
    const node& p = chain.at(bead);
    benchmark::DoNotOptimize(zeros.change(chain, kBeads, bead, p.x + 1.0, p.y, p.z - 1.0));
    bead = (bead + 97) % kBeads;
  }
}
BENCHMARK(BM_ObservedZerosChange)->Arg(20)->Arg(40)->Arg(80)->Arg(160)->Arg(320);

}  // namespace
