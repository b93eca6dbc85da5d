// libFuzzer entry point of the HiC-Pro reader target (see fuzz_targets.h).
#include "fuzz/fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_hicpro_reader(data, size);
  return 0;
}
