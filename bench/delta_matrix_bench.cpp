// Benchmarks of the delta matrix: calculate_t1 on the real sample at 0.5 Mb
// (499 bins) and on a synthetic 2,000-bin contact matrix whose contacts fill
// a band of width 50 around the diagonal.
#include <benchmark/benchmark.h>

#include "restraints/contacts_reader.h"
#include "restraints/delta_matrix.h"

namespace {

constexpr double kWidth = 2.0;  // the default -mu2

void run_delta(benchmark::State& state, const Matrix& contacts) {
  const double n = static_cast<double>(contacts.size());
  Matrix delta;
  for (auto _ : state) {
    delta = calculate_t1(n, contacts, kWidth);
    benchmark::DoNotOptimize(delta.data());
  }
  double ones = 0.0;  // entries capped at 1 (pairs close to many contacts)
  for (const auto& row : delta)
    for (double v : row) ones += v == 1.0 ? 1.0 : 0.0;
  state.counters["beads"] = n;
  state.counters["capped_entries"] = ones;
  state.counters["entries_per_s"] = benchmark::Counter(n * n, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_DeltaMatrix_Sample(benchmark::State& state) {
  const Matrix contacts = read_correlation(0.5, CHROMANNEAL_EXAMPLE);
  double contact_entries = 0.0;
  for (const auto& row : contacts)
    for (double v : row) contact_entries += v;
  state.counters["contact_entries"] = contact_entries;
  run_delta(state, contacts);
}
BENCHMARK(BM_DeltaMatrix_Sample)->Unit(benchmark::kMillisecond)->UseRealTime();

// Contacts for every pair with 0 < |i - j| <= band.
void BM_DeltaMatrix_Band(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const int band = static_cast<int>(state.range(1));
  Matrix contacts(static_cast<std::size_t>(n), std::vector<double>(static_cast<std::size_t>(n), 0.0));
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n && j - i <= band; ++j)
      contacts[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] =
          contacts[static_cast<std::size_t>(j)][static_cast<std::size_t>(i)] = 1.0;
  run_delta(state, contacts);
}
BENCHMARK(BM_DeltaMatrix_Band)->Args({2000, 50})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
