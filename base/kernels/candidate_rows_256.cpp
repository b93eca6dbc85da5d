// The 256-bit form of the candidate box's rows (see candidate_rows.h): four
// rows at a time.
#include "base/kernels/candidate_rows.h"

#if defined(CHROMANNEAL_VECTOR)

#include <immintrin.h>

namespace kernels_256_forms {

namespace {

// Four rows at a time: the squares and roots in 64-bit reals as
// grid_rows_portable takes them (the
// roots of whole numbers below 2^52, truncated), the runs' ends in 32-bit
// integers (every coordinate here lies within 2^24).
CHROMANNEAL_TARGET_256 void grid_rows_256(double rest, long y0, int rows, double yc, long z_low, long z_high, double zc,
                                          std::int32_t* first, std::int32_t* count) {
  const __m256d steps = _mm256_set_pd(3.0, 2.0, 1.0, 0.0);
  const __m256d whole_rest = _mm256_set1_pd(rest), centre = _mm256_set1_pd(yc), zero = _mm256_setzero_pd();
  const __m128i c = _mm_set1_epi32(static_cast<int>(zc));
  const __m128i lowest = _mm_set1_epi32(static_cast<int>(z_low)), highest = _mm_set1_epi32(static_cast<int>(z_high));
  const __m128i one = _mm_set1_epi32(1), none = _mm_setzero_si128();
  for (int j = 0; j < rows; j += 4) {
    const __m256d d = _mm256_sub_pd(_mm256_add_pd(_mm256_set1_pd(static_cast<double>(y0 + j)), steps), centre);
    const __m256d t = _mm256_sub_pd(whole_rest, _mm256_mul_pd(d, d));
    // -1 in the rows where t < 0, else 0.
    const __m128i empty =
        _mm256_cvtpd_epi32(_mm256_and_pd(_mm256_cmp_pd(t, zero, _CMP_LT_OQ), _mm256_set1_pd(-1.0)));
    const __m128i half = _mm256_cvttpd_epi32(_mm256_sqrt_pd(_mm256_max_pd(t, zero)));
    const __m128i f = _mm_max_epi32(lowest, _mm_sub_epi32(c, half));
    const __m128i l = _mm_min_epi32(highest, _mm_add_epi32(c, half));
    const __m128i n = _mm_andnot_si128(empty, _mm_max_epi32(_mm_add_epi32(_mm_sub_epi32(l, f), one), none));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(first + j), f);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(count + j), n);
  }
}

}  // namespace

CHROMANNEAL_TARGET_256 void grid_slices(double limit, long x0, int slices, double xc, long y0, int rows, double yc,
                                        long z_low, long z_high, double zc, std::int32_t* first, std::int32_t* count) {
  for (int i = 0; i < slices; ++i) {
    const double d = static_cast<double>(x0 + i) - xc;
    grid_rows_256(limit - d * d, y0, rows, yc, z_low, z_high, zc, first + i * kRowRoom, count + i * kRowRoom);
  }
}

}  // namespace kernels_256_forms

#endif
