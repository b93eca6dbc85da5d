// The 256-bit form of the exact pair terms (see pair_terms.h): four at a
// time, every branch of exact_pair_term worked out in each lane with the
// same operations and the lane's own answer kept.
#include "base/kernels/pair_terms.h"

#if defined(CHROMANNEAL_VECTOR)

#include <immintrin.h>

namespace kernels_256_forms {

CHROMANNEAL_TARGET_256 void pair_terms(const double* table, double depth, const double* d2, int count,
                                       double* terms) {
  const __m256d past = _mm256_set1_pd(kPairPastCutoff), cutoff = _mm256_set1_pd(kPairCutoff);
  const __m256d minimum = _mm256_set1_pd(kPairMinimum), two = _mm256_set1_pd(2.0);
  const __m256d well = _mm256_set1_pd(depth), last = _mm256_set1_pd(257.0), zero = _mm256_setzero_pd();
  int k = 0;
  for (; k + 4 <= count; k += 4) {
    const __m256d v = _mm256_loadu_pd(d2 + k);
    const __m256d beyond = _mm256_cmp_pd(v, past, _CMP_GT_OQ);
    const __m256d whole = _mm256_cmp_pd(_mm256_round_pd(v, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC), v, _CMP_EQ_OQ);
    // The table's term where whole (no other lane reads the table).
    const __m128i index = _mm256_cvttpd_epi32(_mm256_and_pd(_mm256_min_pd(v, last), whole));
    const __m256d tabulated = _mm256_mask_i32gather_pd(zero, table, index, whole, 8);
    const __m256d d = _mm256_sqrt_pd(v);
    const __m256d x = _mm256_div_pd(minimum, d);
    const __m256d x2 = _mm256_mul_pd(x, x);
    const __m256d s6 = _mm256_mul_pd(_mm256_mul_pd(x2, x2), x2);
    const __m256d worked = _mm256_mul_pd(_mm256_sub_pd(_mm256_mul_pd(s6, s6), _mm256_mul_pd(two, s6)), well);
    const __m256d far = _mm256_cmp_pd(d, cutoff, _CMP_GT_OQ);
    const __m256d term = _mm256_blendv_pd(_mm256_blendv_pd(worked, zero, far), tabulated, whole);
    _mm256_storeu_pd(terms + k, _mm256_blendv_pd(term, zero, beyond));
  }
  for (; k < count; ++k) terms[k] = exact_pair_term(table, depth, d2[k]);
}

}  // namespace kernels_256_forms

#endif
