// Benchmarks of the contacts reader: read_contacts on a 10-million-line
// contacts file that the benchmark writes itself (once, in a temporary
// directory), for the time of one read, of the two readings of a two-stage
// run and, in a forked child, the peak memory the read adds.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "restraints/contacts_reader.h"

namespace {

constexpr long kLines = 10'000'000;
constexpr int kDistinctPositions = 3000;  // every position is one of these
constexpr double kResolution = 1.0;       // Mb

std::uint64_t splitmix(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

// The generated file: removed with its directory when the program ends.
class LargeContactsFile {
 public:
  LargeContactsFile() {
    char pattern[] = "/tmp/chromanneal_reader_bench_XXXXXX";
    if (mkdtemp(pattern) == nullptr) std::abort();
    dir_ = pattern;
    path_ = dir_ + "/contacts_10M.txt";
    write();
  }
  ~LargeContactsFile() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  const std::string& path() const { return path_; }
  std::uintmax_t bytes() const { return std::filesystem::file_size(path_); }

 private:
  // Positions spread over a 249 Mb chromosome; odd lines carry a third
  // column (a small count), even lines only the two positions.
  void write() {
    std::uint64_t state = 20240601;
    std::vector<std::string> text(kDistinctPositions);
    for (int k = 0; k < kDistinctPositions; ++k) {
      const std::uint64_t position = static_cast<std::uint64_t>(k) * 83'000 + splitmix(state) % 83'000;
      text[static_cast<std::size_t>(k)] = std::to_string(position);
    }
    std::FILE* f = std::fopen(path_.c_str(), "wb");
    if (f == nullptr) std::abort();
    std::string buffer;
    buffer.reserve(1 << 21);
    for (long line = 0; line < kLines; ++line) {
      const std::uint64_t r = splitmix(state);
      buffer += text[static_cast<std::size_t>(r % kDistinctPositions)];
      buffer += '\t';
      buffer += text[static_cast<std::size_t>((r >> 20) % kDistinctPositions)];
      if (line % 2 == 1) {
        buffer += '\t';
        buffer += static_cast<char>('1' + (r >> 40) % 9);
      }
      buffer += '\n';
      if (buffer.size() > (1 << 20)) {
        std::fwrite(buffer.data(), 1, buffer.size(), f);
        buffer.clear();
      }
    }
    std::fwrite(buffer.data(), 1, buffer.size(), f);
    if (std::fclose(f) != 0) std::abort();
  }

  std::string dir_, path_;
};

const LargeContactsFile& large_file() {
  static const LargeContactsFile file;
  return file;
}

long max_rss_kb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

void BM_ReadContacts10M(benchmark::State& state) {
  const LargeContactsFile& file = large_file();
  ContactData data;
  for (auto _ : state) {
    data = read_contacts(kResolution, file.path());
    benchmark::DoNotOptimize(data.pairs.data());
  }
  state.counters["beads"] = data.bead_count;
  state.counters["pairs"] = static_cast<double>(data.pairs.size());
  state.counters["lines_per_s"] =
      benchmark::Counter(static_cast<double>(kLines), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["MB_per_s"] =
      benchmark::Counter(static_cast<double>(file.bytes()) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ReadContacts10M)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The readings of a two-stage run at 10 kb: 0.5 Mb with its pairs and 0.01
// Mb without (the default -theta1 needs none), in one pass; and, to compare,
// the two readings one after the other as separate passes.
void BM_ReadContacts10M_TwoStage(benchmark::State& state, bool one_pass) {
  const LargeContactsFile& file = large_file();
  int beads = 0;
  for (auto _ : state) {
    if (one_pass) {
      std::vector<ContactReading> readings =
          read_contacts_once(file.path(), {ReadingRequest{0.5, true}, ReadingRequest{0.01, false}});
      beads = readings[1].data.bead_count;
      benchmark::DoNotOptimize(readings[0].data.pairs.data());
    } else {
      ContactData coarse = read_contacts(0.5, file.path());
      ContactData fine = read_contacts(0.01, file.path());
      beads = fine.bead_count;
      benchmark::DoNotOptimize(coarse.pairs.data());
      benchmark::DoNotOptimize(fine.pairs.data());
    }
  }
  state.counters["fine_beads"] = beads;
  state.counters["lines_per_s"] =
      benchmark::Counter(static_cast<double>(kLines), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK_CAPTURE(BM_ReadContacts10M_TwoStage, one_pass, true)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_CAPTURE(BM_ReadContacts10M_TwoStage, two_passes, false)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The read runs in a forked child, which reports through a pipe how far its
// peak resident size rose above its own size before the read.
void BM_ReadContacts10M_PeakMemory(benchmark::State& state) {
  const LargeContactsFile& file = large_file();
  long added_kb = 0;
  for (auto _ : state) {
    int fds[2];
    if (pipe(fds) != 0) {
      state.SkipWithError("pipe failed");
      return;
    }
    const pid_t pid = fork();
    if (pid < 0) {
      close(fds[0]);
      close(fds[1]);
      state.SkipWithError("fork failed");
      return;
    }
    if (pid == 0) {
      close(fds[0]);
      const long before = max_rss_kb();
      ContactData data = read_contacts(kResolution, file.path());
      benchmark::DoNotOptimize(data.pairs.data());
      const long added = max_rss_kb() - before;
      const ssize_t written = write(fds[1], &added, sizeof added);
      _exit(written == static_cast<ssize_t>(sizeof added) ? 0 : 1);
    }
    close(fds[1]);
    long value = -1;
    const ssize_t got = read(fds[0], &value, sizeof value);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (got != static_cast<ssize_t>(sizeof value) || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("the reading child failed");
      return;
    }
    added_kb = value;
  }
  state.counters["peak_MiB"] = static_cast<double>(added_kb) / 1024.0;
  state.counters["file_MB"] = static_cast<double>(file.bytes()) / 1e6;
}
BENCHMARK(BM_ReadContacts10M_PeakMemory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
