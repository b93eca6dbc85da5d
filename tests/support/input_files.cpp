// Test support: inputs of the other formats (see input_files.h). Each test
// process unpacks and makes what it asks for in a directory of its own under
// the build tree, removed when the process ends.
#include "support/input_files.h"

#include <stdlib.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "support/hic_writer.h"
#include "support/run_binary.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kCoolerTests = "/usr/share/doc/python3-cooler/tests.tar.xz";

class ScratchDir {
 public:
  // mkdtemp replaces the trailing X's in place, so `pattern` holds the real directory name only
  // after the call. When it fails, the constructor throws and the destructor never runs, so
  // nothing is removed.
  ScratchDir() {
    std::string pattern = std::string(CHROMANNEAL_BUILD_DIR) + "/test-inputs-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ec;
    // The error_code overload reports a failed removal through `ec` instead of throwing
    // filesystem_error out of the destructor.
    fs::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

const std::string& scratch() {
  // Built on the first call and shared by later ones, so a process that asks for no input creates
  // no directory. Its destructor removes the tree at normal process exit.
  static const ScratchDir dir;
  return dir.path();
}

void run_or_throw(const std::string& command) {
  if (std::system(command.c_str()) != 0) throw std::runtime_error("command failed: " + command);
}

}  // namespace

std::string cooler_test_file(const std::string& name) {
  const std::string path = scratch() + "/tests/data/" + name;
  // tar extracts just the named member and keeps its tests/data/ prefix below the scratch
  // directory, which is why `path` contains it. A second request for the same name finds the file
  // and skips tar.
  if (!fs::exists(path))
    run_or_throw("tar -xJf " + std::string(kCoolerTests) + " -C " + scratch() + " tests/data/" + name);
  return path;
}

std::string edited_cooler(const std::string& name, const std::string& edit) {
  const std::string target = scratch() + "/edited.cool";
  run_or_throw("/usr/bin/python3 " + std::string(CHROMANNEAL_SOURCE_DIR) + "/tests/support/edit_cooler.py " +
               cooler_test_file(name) + " " + target + " " + edit);
  return file_bytes(target);
}

std::string gzip_member(const std::string& text) {
  z_stream s;
  std::memset(&s, 0, sizeof s);
  // Adding 16 to MAX_WBITS makes zlib write a gzip header and trailer instead of its own wrapper.
  if (deflateInit2(&s, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("zlib");
  // Sized for the worst case, so one deflate call with Z_FINISH can take all the input and reach
  // Z_STREAM_END; any other result throws.
  std::string out(deflateBound(&s, text.size()) + 64, '\0');
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  s.avail_in = static_cast<uInt>(text.size());
  s.next_out = reinterpret_cast<Bytef*>(out.data());
  s.avail_out = static_cast<uInt>(out.size());
  if (deflate(&s, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("zlib");
  // Cuts the worst-case buffer down to the bytes really produced.
  out.resize(s.total_out);
  deflateEnd(&s);
  return out;
}

std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string command_output(const std::string& command) {
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error("popen failed");
  std::string out;
  char block[65536];
  std::size_t got;
  while ((got = std::fread(block, 1, sizeof block, pipe)) > 0) out.append(block, got);
  // The loop above has read to end of file, so the command is not left blocked on a full pipe when
  // pclose waits for it. A nonzero status throws and the collected output is dropped.
  if (pclose(pipe) != 0) throw std::runtime_error("command failed: " + command);
  return out;
}

const SampleInputs& sample_inputs() {
  static const SampleInputs inputs = [] {
    const std::string dir = scratch() + "/sample";
    fs::create_directories(dir);
    run_or_throw(std::string("bash ") + CHROMANNEAL_SCRIPTS + "/make-sample-inputs.sh " + dir + " " +
                 example_contacts_path());
    SampleInputs made{dir + "/sample.pairs", dir + "/sample.pairs.gz", dir + "/sample.10k.cool", dir + "/sample.mcool",
                      dir + "/sample_10000.matrix", dir + "/sample.v8.hic", dir + "/sample.v9.hic"};
    // The sample's lines as contacts of chr1, whose length is the largest position plus one (as for the .cool).
    HicContent hic;
    HicContent::Chrom chr1{"chr1", 0, {}};
    std::istringstream lines(file_bytes(example_contacts_path()));
    for (long long a, b; lines >> a >> b;) {
      chr1.contacts.push_back({a, b, 1.0f});
      chr1.length = std::max({chr1.length, a + 1, b + 1});
    }
    hic.chroms = {chr1};
    hic.resolutions = {1000000, 500000, 100000, 10000};
    hic.block_bins = 1000;
    for (int version : {8, 9}) {
      hic.version = version;
      hic.chroms[0].name = version == 8 ? "chr1" : "1";  // as Juicer's files of hg19 often name it
      std::ofstream(version == 8 ? made.hic8 : made.hic9, std::ios::binary) << hic_file(hic);
    }
    return made;
  }();
  return inputs;
}

std::string genome_pairs(const std::vector<std::pair<std::string, long long>>& sizes, int contacts) {
  std::string pairs = "## pairs format v1.0\n";
  for (const auto& [name, mb] : sizes) pairs += "#chromsize: " + name + " " + std::to_string(mb * 1000000) + "\n";
  std::uint64_t state = 7;
  auto next = [&state](long long below) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<long long>((state >> 33) % static_cast<std::uint64_t>(below));
  };
  for (int k = 0; k < contacts; ++k) {
    const std::size_t c1 = static_cast<std::size_t>(next(static_cast<long long>(sizes.size())));
    const long long a = next(sizes[c1].second * 1000000);
    std::size_t c2 = c1;
    long long b = a + (next(2) == 0 ? 1 : -1) * (next(3000000) * next(1000) / 1000);
    if (next(10) == 0) {
      c2 = static_cast<std::size_t>(next(static_cast<long long>(sizes.size())));
      b = next(sizes[c2].second * 1000000);
    }
    b = std::clamp(b, 0LL, sizes[c2].second * 1000000 - 1);
    pairs += ".\t" + sizes[c1].first + "\t" + std::to_string(a) + "\t" + sizes[c2].first + "\t" + std::to_string(b) + "\t+\t+\n";
  }
  return pairs;
}
