// Physical memory of the machine, and the allocator's free pages handed back (see memory.h).
#include "base/memory.h"

#include <unistd.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

// Sizes are compared with page count times page size, or with 2^40 bytes when sysconf gives no
// positive answer.
std::uint64_t physical_memory_bytes() {
  long pages = sysconf(_SC_PHYS_PAGES);
  long page_size = sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || page_size <= 0) return std::uint64_t{1} << 40;
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size);
}

bool fits_in_memory(double bytes) {
  // NaN and infinity fail these comparisons, so neither fits.
  return bytes >= 0.0 && bytes < static_cast<double>(physical_memory_bytes());
}

void return_free_memory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}
