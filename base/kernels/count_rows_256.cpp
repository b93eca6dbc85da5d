// The 256-bit form of the count rows' loops (count_rows.inc, AVX2): the four
// lanes in one register. Every function here carries the target, so the rest
// of the program stays within the plain instructions; built where
// base/kernels/vector_build.h sets CHROMANNEAL_VECTOR.
#include <algorithm>
#include <cmath>
#include <cstddef>

#include "base/kernels/count_rows.h"

#if defined(CHROMANNEAL_VECTOR)

#include <immintrin.h>

namespace kernels_256_forms {

#define KERNEL_TARGET CHROMANNEAL_TARGET_256

using Lanes = __m256d;
KERNEL_TARGET inline Lanes splat(double a) { return _mm256_set1_pd(a); }
KERNEL_TARGET inline Lanes gather(const double* b0, const double* b1, const double* b2, const double* b3, int axis) {
  return _mm256_set_pd(b3[axis], b2[axis], b1[axis], b0[axis]);
}
KERNEL_TARGET inline Lanes load(const double* p) { return _mm256_loadu_pd(p); }
KERNEL_TARGET inline void store(double* p, Lanes a) { _mm256_storeu_pd(p, a); }
KERNEL_TARGET inline Lanes add(Lanes a, Lanes b) { return _mm256_add_pd(a, b); }
KERNEL_TARGET inline Lanes sub(Lanes a, Lanes b) { return _mm256_sub_pd(a, b); }
KERNEL_TARGET inline Lanes mul(Lanes a, Lanes b) { return _mm256_mul_pd(a, b); }
KERNEL_TARGET inline Lanes div(Lanes a, Lanes b) { return _mm256_div_pd(a, b); }
KERNEL_TARGET inline Lanes sqrt(Lanes a) { return _mm256_sqrt_pd(a); }
KERNEL_TARGET inline Lanes max(Lanes a, Lanes b) { return _mm256_max_pd(a, b); }  // a > b ? a : b
KERNEL_TARGET inline Lanes min(Lanes a, Lanes b) { return _mm256_min_pd(a, b); }  // a < b ? a : b

KERNEL_TARGET inline Lanes abs(Lanes a) { return _mm256_andnot_pd(_mm256_set1_pd(-0.0), a); }
// a where t's sign bit is set, else b.
KERNEL_TARGET inline Lanes negative_or(Lanes t, Lanes a, Lanes b) { return _mm256_blendv_pd(b, a, t); }

#include "base/kernels/count_rows.inc"

#undef KERNEL_TARGET

}  // namespace kernels_256_forms

#endif
