// How much memory this machine has, for the checks that refuse a bead count
// whose data would not fit before any of it is allocated; and handing the
// pages the allocator keeps free back to the system.
#pragma once

#include <cstdint>

// Physical memory of the machine in bytes (a large fallback when unknown).
std::uint64_t physical_memory_bytes();

// True when `bytes` (a count that may have overflowed into a huge value as a
// double) fits in the physical memory.
bool fits_in_memory(double bytes);

// Hands the pages the allocator holds free back to the system (where the C
// library can: the GNU one), so that a large buffer freed in the middle of
// the heap no longer counts towards the process's resident size.
void return_free_memory();
