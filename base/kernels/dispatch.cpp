// The one choice of kernels, made once at start-up (see kernel_table.h).
#include "base/kernels/kernel_table.h"
// Before the choice below: the processor's answer is asked first.
#include "base/kernels/vector_build.h"

namespace kernel_dispatch {

const KernelTable* const chosen = [] {
  const KernelTable* wide = kernels_256();
  return wide != nullptr ? wide : &plain_kernels();
}();

}  // namespace kernel_dispatch
