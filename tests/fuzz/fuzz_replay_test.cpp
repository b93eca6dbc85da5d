// Replays, through the bodies of the fuzz targets, every input that ever
// made one fail (tests/fuzz/regressions/TARGET/) and the seed corpus
// (fuzz/seeds/TARGET/): each must end without a crash, a leak or a hang (the
// sanitizer build of the tests sees the first two).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/fuzz_targets.h"

namespace fs = std::filesystem;

namespace {

std::vector<fs::path> inputs_of(const fs::path& dir) {
  std::vector<fs::path> files;
  if (!fs::is_directory(dir)) return files;
  for (const fs::directory_entry& e : fs::directory_iterator(dir))
    if (e.is_regular_file()) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

TEST(FuzzReplay, EveryKeptInputRunsCleanly) {
  const fs::path regressions = fs::path(CHROMANNEAL_FUZZ_INPUTS) / "regressions";
  const fs::path seeds = fs::path(CHROMANNEAL_FUZZ_INPUTS).parent_path().parent_path() / "fuzz" / "seeds";
  int replayed = 0;
  for (const FuzzTarget& target : fuzz_targets()) {
    for (const fs::path& dir : {regressions / target.name, seeds / target.name}) {
      for (const fs::path& file : inputs_of(dir)) {
        SCOPED_TRACE(file.string());
        std::ifstream in(file, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        target.body(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        ++replayed;
      }
    }
  }
  // The seed corpus alone holds more than a dozen inputs.
  EXPECT_GE(replayed, 12);
}
