// libFuzzer entry point of the gzip reader target: the contacts reader's body,
// run from seeds of its own format (see fuzz_targets.h).
#include "fuzz/fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_contacts_reader(data, size);
  return 0;
}
