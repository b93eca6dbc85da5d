// Test support: whether this build runs under a sanitizer that reserves more
// address space than the limits some tests set (the address and thread
// sanitizers); such tests skip themselves there.
#pragma once

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define CHROMANNEAL_SANITIZER_RESERVES 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define CHROMANNEAL_SANITIZER_RESERVES 1
#endif
#endif
