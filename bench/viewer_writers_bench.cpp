// Benchmarks of the viewer outputs: the PDB, mmCIF and bead-table text of a
// 99,999-bead chain (the most PDB can number) with real coordinates, into a
// sink that keeps nothing.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "base/text_sink.h"
#include "lattice/double_list.h"
#include "refinement/bead_table_writer.h"
#include "refinement/mmcif_writer.h"
#include "refinement/pdb_writer.h"

namespace {

// Times three text writers on one shared chain. Each benchmark hands a writer lambda to run, which
// fetches the chain before timing starts and gives every iteration a new sink. A writer's text
// collects in the sink's buffer, and flush_if_large counts it into written and drops it once it
// reaches 65,536 bytes.
class DiscardingSink final : public TextSink {
 public:
  std::string& buffer() override { return buffer_; }
  void flush_if_large() override {
    if (buffer_.size() >= (1 << 16)) {
      written += buffer_.size();
      buffer_.clear();
    }
  }
  std::size_t written = 0;

 private:
  std::string buffer_;
};

const Double_list& long_chain() {
  static const std::unique_ptr<Double_list> chain = [] {
    auto list = std::make_unique<Double_list>();
    // The remainders repeat after 5000, 7919 and 300 beads; 5000 and 7919 share no factor, so no
    // two of the 99,999 beads have the same x and y.
    for (int k = 0; k < 99999; ++k) list->append_node(800 + 0.1 * (k % 5000), 1200.4 - 0.01 * (k % 7919), 950 + k % 300);
    return list;
  }();
  return *chain;
}

BeadGenome genome() {
  BeadGenome g;
  g.chrom = "chr1";
  g.bin_size = 1000;
  return g;
}

template <class Write>
void run(benchmark::State& state, Write write) {
  const Double_list& chain = long_chain();
  const Double_list* const models[] = {&chain};
  for (auto _ : state) {
    DiscardingSink sink;
    write(models, sink);
    // Text still under the flush threshold is added here, or the byte count would miss the tail.
    benchmark::DoNotOptimize(sink.written += sink.buffer().size());
    state.counters["bytes"] = static_cast<double>(sink.written);
  }
  state.SetItemsProcessed(state.iterations() * chain.size);
}

void BM_Pdb(benchmark::State& state) {
  run(state, [](ModelList models, TextSink& sink) { write_pdb(models, genome(), sink); });
}
void BM_Mmcif(benchmark::State& state) {
  run(state, [](ModelList models, TextSink& sink) { write_mmcif(models, genome(), sink); });
}
void BM_BeadTable(benchmark::State& state) {
  run(state, [](ModelList models, TextSink& sink) { write_bead_table(*models.front(), genome(), sink); });
}

BENCHMARK(BM_Pdb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mmcif)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BeadTable)->Unit(benchmark::kMillisecond);

}  // namespace
