// The fuzz target bodies (see fuzz_targets.h).
#include "fuzz/fuzz_targets.h"

#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

#include "base/failure.h"
#include "restraints/contacts_reader.h"
#include "run/output_paths.h"
#include "run/settings.h"

// The leak checker's suppressions in every program that runs these bodies
// (the fuzz targets, the replaying tests): HDF5 keeps a block of an object
// header it read when it then fails to open a damaged file, inside its own
// H5F_open, which no call of its interface releases. The checker's fast
// stacks end in the library's first frame, so only the library's name can
// be matched (a handle the readers failed to close would be hidden too).
extern "C" __attribute__((used, visibility("default"))) const char* __lsan_default_suppressions() {
  return "leak:libhdf5\n";
}

// Allocations the allocator cannot make return null, as they do outside the
// sanitizer (HDF5 asks for sizes read from a damaged file and reports the
// failure), instead of ending the program.
extern "C" __attribute__((used, visibility("default"))) const char* __asan_default_options() {
  return "allocator_may_return_null=1";
}

// The sanitizers' hook for a fatal report, where a sanitizer is linked in.
extern "C" __attribute__((weak)) void __sanitizer_set_death_callback(void (*callback)());

namespace {

// A child process the readers start for a library call that may crash
// (base/isolated_call) dies on its own: the fuzzer's crash report, which
// would save the parent's input as a crash the run survived, is dropped in
// the child, and its fatal signals end it as they would without a fuzzer.
void quiet_child() {
  if (__sanitizer_set_death_callback != nullptr) __sanitizer_set_death_callback(nullptr);
  for (int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) ::signal(sig, SIG_DFL);
}
const int kQuietChildren = ::pthread_atfork(nullptr, nullptr, quiet_child);

// A file that lives in memory only, named by its /proc/self/fd path.
class MemoryFile {
 public:
  MemoryFile(const std::uint8_t* data, std::size_t size) {
    fd_ = static_cast<int>(::memfd_create("fuzz-input", 0));
    if (fd_ < 0) throw std::runtime_error("memfd_create");
    std::size_t done = 0;
    while (done < size) {
      ssize_t n = ::write(fd_, data + done, size - done);
      if (n <= 0) throw std::runtime_error("write");
      done += static_cast<std::size_t>(n);
    }
    path_ = "/proc/self/fd/" + std::to_string(fd_);
  }
  ~MemoryFile() { ::close(fd_); }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;
  const std::string& path() const { return path_; }

 private:
  int fd_ = -1;
  std::string path_;
};

// Resolutions the selector byte picks from (Mb): the sample's usual ones and
// a bin of a few base pairs, where positions give the most beads.
constexpr double kResolutions[8] = {1.0, 0.5, 0.1, 0.01, 0.001, 0.25, 3e-6, 2.5};

// Dense matrices are built only for bead counts a test can afford.
constexpr int kDenseLimit = 2048;

}  // namespace

namespace {

// The readings of the contacts file at `path` (and the bed file at `bed`,
// when not empty) that the selector byte asks for, checked.
void fuzz_readings(std::uint8_t selector, const std::string& path, const std::string& chrom, const std::string& bed,
                   const std::string& balance = {}) {
  std::vector<ReadingRequest> requests{ReadingRequest{kResolutions[selector & 7], (selector & 8) != 0, balance}};
  if (selector & 16) requests.push_back(ReadingRequest{kResolutions[(selector >> 5) & 7], true, balance});
  try {
    std::vector<ContactReading> readings = read_contacts_once(path, requests, chrom, bed);
    for (ContactReading& reading : readings) {
      if (!reading.failure.empty()) continue;
      const ContactData& contacts = reading.data;
      if (contacts.bead_count < 1) throw std::logic_error("bead count below 1");
      for (std::size_t i = 0; i < contacts.pairs.size(); ++i) {
        auto [a, b] = contacts.pairs[i];
        if (a < 0 || a >= b || b >= contacts.bead_count) throw std::logic_error("pair out of range");
        if (i > 0 && !(contacts.pairs[i - 1] < contacts.pairs[i])) throw std::logic_error("pairs not ascending");
      }
      const GenomeChains& chains = contacts.chains;
      for (std::size_t c = 0; c < chains.size(); ++c)
        if (chains.starts[c] < (c == 0 ? 0 : chains.starts[c - 1] + 1) || chains.starts[c] >= contacts.bead_count)
          throw std::logic_error("a chain that starts out of order or past the last bead");
      if (contacts.is_balanced() && (contacts.weights.size() != static_cast<std::size_t>(contacts.bead_count) ||
                                     contacts.balanced.size() != contacts.pairs.size()))
        throw std::logic_error("weights or balanced counts of another size");
      if (contacts.bead_count <= kDenseLimit) (void)dense_contact_matrix(contacts, path);
    }
  } catch (const Failure&) {
    // A file the reader refuses with its message: a good outcome.
  }
}

void fuzz_reader(const std::uint8_t* data, std::size_t size, const std::string& chrom) {
  if (size == 0) return;
  MemoryFile file(data + 1, size - 1);
  fuzz_readings(data[0], file.path(), chrom, {});
}

}  // namespace

void fuzz_contacts_reader(const std::uint8_t* data, std::size_t size) { fuzz_reader(data, size, ""); }

void fuzz_pairs_reader(const std::uint8_t* data, std::size_t size) { fuzz_reader(data, size, "chr1"); }

void fuzz_hic_reader(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return;
  MemoryFile file(data + 1, size - 1);
  // One chromosome, then the whole genome (its cis and trans matrices).
  for (const char* chrom : {"chr1", "all"}) fuzz_readings(data[0], file.path(), chrom, {}, (data[0] & 128) != 0 ? "hic:VC" : "hic:KR");
}

void fuzz_hicpro_reader(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return;
  const std::uint8_t* rest = data + 1;
  const std::uint8_t* const end = data + size;
  const std::uint8_t* nul = std::find(rest, end, std::uint8_t{0});
  MemoryFile bed(rest, static_cast<std::size_t>(nul - rest));
  const std::uint8_t* matrix_start = nul == end ? end : nul + 1;
  MemoryFile matrix(matrix_start, static_cast<std::size_t>(end - matrix_start));
  fuzz_readings(data[0], matrix.path(), (data[0] & 128) != 0 ? "chr1" : "", bed.path());
}

void fuzz_settings(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> words{"chromanneal"};
  std::string word;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      words.push_back(word);
      word.clear();
    } else {
      word += static_cast<char>(data[i]);
    }
  }
  words.push_back(word);
  std::vector<const char*> argv;
  for (const std::string& w : words) argv.push_back(w.c_str());
  argv.push_back(nullptr);
  try {
    const Settings settings = parse_command_line(static_cast<int>(words.size()), argv.data());
    check_settings(settings);
    check_output_paths(settings.contacts_path, output_paths(settings));
  } catch (const Failure&) {
  }
}

std::vector<FuzzTarget> fuzz_targets() {
  return {{"contacts_reader", fuzz_contacts_reader},
          {"gzip_reader", fuzz_contacts_reader},
          {"cooler_reader", fuzz_contacts_reader},
          {"pairs_reader", fuzz_pairs_reader},
          {"hicpro_reader", fuzz_hicpro_reader},
          {"hic_reader", fuzz_hic_reader},
          {"settings", fuzz_settings}};
}
