// How much memory this machine has, for the checks that refuse a bead count
// whose data would not fit before any of it is allocated.
#pragma once

#include <cstdint>

// Physical memory of the machine in bytes (a large fallback when unknown).
std::uint64_t physical_memory_bytes();

// True when `bytes` (a count that may have overflowed into a huge value as a
// double) fits in the physical memory.
bool fits_in_memory(double bytes);
