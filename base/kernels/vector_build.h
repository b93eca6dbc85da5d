// Which vector forms of the kernels a build holds: CHROMANNEAL_VECTOR when
// they are built (x86-64 with GCC or Clang, unless the build asks for the
// plain forms only), the target of the 256-bit ones, and the one run-time
// answer whether this processor runs those (read by dispatch.cpp only).
#pragma once

// 128-bit forms (SSE2, part of every x86-64 processor) are chosen when
// building; 256-bit forms (AVX2 with POPCNT) are built as well and chosen
// at run time by cpu_has_vector_256(). CHROMANNEAL_PLAIN_ONLY (the CMake
// option of that name) leaves all of them out.
#if defined(__x86_64__) && defined(__GNUC__) && defined(__SSE2__) && !defined(CHROMANNEAL_PLAIN_ONLY)
#define CHROMANNEAL_VECTOR 1
#endif

#if defined(CHROMANNEAL_VECTOR)
// On the declaration and definition of every function of 256-bit forms
// (alike on both, so that the compiler sees one function).
#define CHROMANNEAL_TARGET_256 __attribute__((target("avx2,popcnt")))

namespace vector_build_detail {
// The processor's answer, asked once at start-up (a plain load to read, no
// test of a first use on every call).
inline const bool has_vector_256 = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
}();
}  // namespace vector_build_detail
#endif

// True when the 256-bit forms are built and this processor runs them.
inline bool cpu_has_vector_256() {
#if defined(CHROMANNEAL_VECTOR)
  return vector_build_detail::has_vector_256;
#else
  return false;
#endif
}
