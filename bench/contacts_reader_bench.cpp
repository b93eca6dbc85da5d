// Benchmarks of the contacts reader: read_contacts on a 10-million-line
// contacts file that the benchmark writes itself (once, in a temporary
// directory), for the time of one read, of the two readings of a two-stage
// run and, in a forked child, the peak memory the read adds; the same file
// gzip-compressed and as 4DN pairs, and 2 million of its lines as a .cool; and the bundled sample as an .mcool (made by the cooler
// tool, scripts/make-sample-inputs.sh): its two readings of a 10 kb run, and
// the whole 10 kb run of the tool from it and from the plain file; the 2
// million lines as a .hic (the tests' writer) against an .mcool of them.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_support.h"
#include "restraints/contacts_reader.h"
#include "support/hic_writer.h"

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
    dir_ = make_temporary_directory("chromanneal_reader_bench");
    path_ = dir_ + "/contacts_10M.txt";
    write();
  }
  ~LargeContactsFile() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  const std::string& path() const { return path_; }
  const std::string& dir() const { return dir_; }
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

// The large file compressed as gzip does by default (level 6, one member),
// written once next to it.
const std::string& large_gzip_file() {
  static const std::string path = [] {
    const LargeContactsFile& file = large_file();
    const std::string out = file.dir() + "/contacts_10M.txt.gz";
    std::FILE* in = std::fopen(file.path().c_str(), "rb");
    gzFile gz = gzopen(out.c_str(), "wb6");
    if (in == nullptr || gz == nullptr) std::abort();
    std::vector<char> block(1 << 20);
    std::size_t got;
    while ((got = std::fread(block.data(), 1, block.size(), in)) > 0)
      if (gzwrite(gz, block.data(), static_cast<unsigned>(got)) != static_cast<int>(got)) std::abort();
    std::fclose(in);
    if (gzclose(gz) != Z_OK) std::abort();
    return out;
  }();
  return path;
}

void BM_ReadContacts10M_Gzip(benchmark::State& state) {
  const std::string& path = large_gzip_file();
  ContactData data;
  for (auto _ : state) {
    data = read_contacts(kResolution, path);
    benchmark::DoNotOptimize(data.pairs.data());
  }
  state.counters["pairs"] = static_cast<double>(data.pairs.size());
  state.counters["lines_per_s"] =
      benchmark::Counter(static_cast<double>(kLines), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["gz_MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
}
BENCHMARK(BM_ReadContacts10M_Gzip)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The large file's lines as 4DN pairs (readID chr1 pos1 chr2 pos2 strand1
// strand2, one chromosome), written once next to it.
const std::string& large_pairs_file() {
  static const std::string path = [] {
    const LargeContactsFile& file = large_file();
    const std::string out = file.dir() + "/contacts_10M.pairs";
    std::FILE* in = std::fopen(file.path().c_str(), "rb");
    std::FILE* f = std::fopen(out.c_str(), "wb");
    if (in == nullptr || f == nullptr) std::abort();
    std::fputs("## pairs format v1.0\n#chromsize: chr1 249250621\n", f);
    char line[256];
    long a = 0, b = 0;
    while (std::fgets(line, sizeof line, in) != nullptr)
      if (std::sscanf(line, "%ld %ld", &a, &b) == 2) std::fprintf(f, ".\tchr1\t%ld\tchr1\t%ld\t+\t-\n", a, b);
    std::fclose(in);
    if (std::fclose(f) != 0) std::abort();
    return out;
  }();
  return path;
}

void BM_ReadPairs10M(benchmark::State& state) {
  const std::string& path = large_pairs_file();
  ContactData data;
  for (auto _ : state) {
    data = read_contacts(kResolution, path, "chr1");
    benchmark::DoNotOptimize(data.pairs.data());
  }
  state.counters["pairs"] = static_cast<double>(data.pairs.size());
  state.counters["lines_per_s"] =
      benchmark::Counter(static_cast<double>(kLines), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["MB_per_s"] = benchmark::Counter(static_cast<double>(std::filesystem::file_size(path)) / 1e6,
                                                  benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ReadPairs10M)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The two readings of a 10 kb run of `path` (500 kb and 10 kb, both with
// their pairs) at every iteration; the fine reading's pair count.
std::size_t read_10kb_run_inputs(benchmark::State& state, const std::string& path, const std::string& chrom) {
  std::size_t pairs = 0;
  for (auto _ : state) {
    std::vector<ContactReading> readings =
        read_contacts_once(path, {ReadingRequest{0.5, true}, ReadingRequest{0.01, true}}, chrom);
    pairs = readings[1].data.pairs.size();
    benchmark::DoNotOptimize(readings[0].data.pairs.data());
  }
  return pairs;
}

// The first 2 million lines of the large pairs file as a 10 kb .cool (made
// by the cooler tool; empty when it failed): 1.6 million pixels.
const std::string& large_cool_file() {
  static const std::string path = [] {
    const std::string& pairs = large_pairs_file();
    const std::string dir = large_file().dir();
    const std::string command = "head -n 2000002 " + pairs + " > " + dir + "/c2m.pairs && printf 'chr1\\t249250621\\n' > " +
                                dir + "/chr1.sizes && cooler cload pairs -c1 2 -p1 3 -c2 4 -p2 5 " + dir +
                                "/chr1.sizes:10000 " + dir + "/c2m.pairs " + dir + "/c2m.cool 2> /dev/null";
    return std::system(command.c_str()) == 0 ? dir + "/c2m.cool" : std::string();
  }();
  return path;
}

// The two readings of a 10 kb run from it (the 500 kb one merges the 10 kb bins).
void BM_ReadCooler2M(benchmark::State& state) {
  const std::string& path = large_cool_file();
  if (path.empty()) {
    state.SkipWithError("the cooler tool could not make the .cool");
    return;
  }
  const std::size_t pairs = read_10kb_run_inputs(state, path, "chr1");
  state.counters["fine_pairs"] = static_cast<double>(pairs);
  state.counters["pixels_per_s"] =
      benchmark::Counter(2.0 * static_cast<double>(pairs), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ReadCooler2M)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The same 2 million lines as a .hic of version 9 (the tests' writer) at
// 10 kb and 500 kb, in blocks of 1,000 bins a side, and as an .mcool at the
// same two resolutions (cooler zoomify); empty when either failed.
struct LargeHic {
  std::string hic, mcool;
};
const LargeHic& large_hic_files() {
  static const LargeHic files = [] {
    LargeHic f;
    const std::string& cool = large_cool_file();
    if (cool.empty()) return f;
    const std::string dir = large_file().dir();
    HicContent content;
    content.version = 9;
    content.chroms = {{"chr1", 249250621, {}}};
    content.chroms[0].contacts.reserve(2000000);
    std::FILE* in = std::fopen((dir + "/c2m.pairs").c_str(), "r");
    char line[512];
    while (in != nullptr && std::fgets(line, sizeof line, in) != nullptr) {
      char chrom1[64], chrom2[64];
      long long a = 0, b = 0;
      if (std::sscanf(line, "%*s %63s %lld %63s %lld", chrom1, &a, chrom2, &b) == 4) content.chroms[0].contacts.push_back({a, b, 1.0f});
    }
    if (in != nullptr) std::fclose(in);
    content.resolutions = {500000, 10000};
    content.block_bins = 1000;
    std::FILE* out = std::fopen((dir + "/c2m.hic").c_str(), "wb");
    const std::string bytes = hic_file(content);
    if (out == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size()) return f;
    std::fclose(out);
    f.hic = dir + "/c2m.hic";
    if (std::system(("cooler zoomify -r 10000,500000 -o " + dir + "/c2m.mcool " + cool + " 2> /dev/null").c_str()) == 0)
      f.mcool = dir + "/c2m.mcool";
    return f;
  }();
  return files;
}

// The two readings of a 10 kb run from the .hic and from the .mcool.
void BM_ReadLarge10kb(benchmark::State& state, bool hic) {
  const std::string& path = hic ? large_hic_files().hic : large_hic_files().mcool;
  if (path.empty()) {
    state.SkipWithError("the .hic or the .mcool could not be made");
    return;
  }
  const std::size_t pairs = read_10kb_run_inputs(state, path, "chr1");
  state.counters["fine_pairs"] = static_cast<double>(pairs);
}
BENCHMARK_CAPTURE(BM_ReadLarge10kb, hic, true)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_CAPTURE(BM_ReadLarge10kb, mcool, false)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The sample as an .mcool (10 kb, 100 kb, 500 kb, 1 Mb); empty when the
// cooler tool failed.
class SampleMcool {
 public:
  SampleMcool() {
    dir_ = make_temporary_directory("chromanneal_mcool_bench");
    const std::string command = std::string("bash ") + CHROMANNEAL_SCRIPTS + "/make-sample-inputs.sh " + dir_ + " " +
                                CHROMANNEAL_EXAMPLE + " > /dev/null";
    if (std::system(command.c_str()) == 0) path_ = dir_ + "/sample.mcool";
  }
  ~SampleMcool() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  const std::string& path() const { return path_; }
  const std::string& dir() const { return dir_; }

 private:
  std::string dir_, path_;
};

const SampleMcool& sample_mcool() {
  static const SampleMcool file;
  return file;
}

// The two readings of a 10 kb run, both with their pairs.
void BM_ReadSample10kbTwoReadings(benchmark::State& state, bool mcool) {
  const std::string path = mcool ? sample_mcool().path() : std::string(CHROMANNEAL_EXAMPLE);
  if (path.empty()) {
    state.SkipWithError("the cooler tool could not make the .mcool");
    return;
  }
  const std::size_t pairs = read_10kb_run_inputs(state, path, "");
  state.counters["fine_pairs"] = static_cast<double>(pairs);
}
BENCHMARK_CAPTURE(BM_ReadSample10kbTwoReadings, plain, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadSample10kbTwoReadings, mcool, true)->Unit(benchmark::kMillisecond);

// The tool's whole 10 kb run, timed from spawn to wait4, with its peak size.
void BM_Run10kbFrom(benchmark::State& state, bool mcool) {
  const std::string input = mcool ? sample_mcool().path() : std::string(CHROMANNEAL_EXAMPLE);
  if (input.empty()) {
    state.SkipWithError("the cooler tool could not make the .mcool");
    return;
  }
  const std::string out = sample_mcool().dir() + "/structure.txt";
  std::vector<std::string> words = {CHROMANNEAL_TOOL, "-i", input, "-res", "0.01", "-seed", "7", "-o", out};
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, sample_mcool().dir().c_str());
  long peak_kb = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
      state.SkipWithError("spawn failed");
      break;
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("the tool did not end with status 0");
      break;
    }
    peak_kb = std::max(peak_kb, usage.ru_maxrss);
  }
  posix_spawn_file_actions_destroy(&actions);
  state.counters["peak_MiB"] = static_cast<double>(peak_kb) / 1024.0;
}
BENCHMARK_CAPTURE(BM_Run10kbFrom, plain, false)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_CAPTURE(BM_Run10kbFrom, mcool, true)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
