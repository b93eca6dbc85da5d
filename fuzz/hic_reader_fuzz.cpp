// libFuzzer entry point of the .hic reader target (see fuzz_targets.h).
#include "fuzz/fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_hic_reader(data, size);
  return 0;
}
