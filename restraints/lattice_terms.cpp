// The lattice loop of the pair potential (see lattice_terms.h).
#include "restraints/lattice_terms.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define CHROMANNEAL_X86 1
#endif

namespace {

// One bead at a time; successive beads go to the two rows of sums in turn.
void add_terms_plain(const std::uint32_t* p, const std::uint32_t* end, const int at[3], const int to[3],
                     const double* table, double sums[2][2]) {
  auto squared = [](int x, int y, int z, const int c[3]) {
    const int dx = x - c[0], dy = y - c[1], dz = z - c[2];
    const int d2 = dx * dx + dy * dy + dz * dz;
    return d2 < 257 ? d2 : 257;
  };
  for (int k = 0; p != end; ++p, k ^= 1) {
    const int x = static_cast<int>(*p & 0xFF), y = static_cast<int>(*p >> 8 & 0xFF), z = static_cast<int>(*p >> 16);
    sums[k][0] += table[squared(x, y, z, at)];
    sums[k][1] += table[squared(x, y, z, to)];
  }
}

#if defined(CHROMANNEAL_X86)
// Squared distances of eight beads from a point, capped at 257.
__attribute__((target("avx2"))) inline __m256i capped_squares(__m256i x, __m256i y, __m256i z, const int c[3],
                                                              __m256i past) {
  const __m256i dx = _mm256_sub_epi32(x, _mm256_set1_epi32(c[0]));
  const __m256i dy = _mm256_sub_epi32(y, _mm256_set1_epi32(c[1]));
  const __m256i dz = _mm256_sub_epi32(z, _mm256_set1_epi32(c[2]));
  const __m256i d2 = _mm256_add_epi32(_mm256_add_epi32(_mm256_mullo_epi32(dx, dx), _mm256_mullo_epi32(dy, dy)),
                                      _mm256_mullo_epi32(dz, dz));
  return _mm256_min_epi32(d2, past);
}

// The sum of the table entries at eight indexes (masked gathers, every lane on).
__attribute__((target("avx2"))) inline __m256d look_up(const double* table, __m256i index) {
  const __m256d all = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
  const __m256d low = _mm256_mask_i32gather_pd(_mm256_setzero_pd(), table, _mm256_castsi256_si128(index), all, 8);
  const __m256d high = _mm256_mask_i32gather_pd(_mm256_setzero_pd(), table, _mm256_extracti128_si256(index, 1), all, 8);
  return _mm256_add_pd(low, high);
}

// Eight beads at a time: one 256-bit load holds their offsets.
__attribute__((target("avx2"))) void add_terms_256(const std::uint32_t* p, const std::uint32_t* end, const int at[3],
                                                   const int to[3], const double* table, double sums[2][2]) {
  const __m256i byte = _mm256_set1_epi32(0xFF);
  const __m256i past = _mm256_set1_epi32(257);
  __m256d old_sum = _mm256_setzero_pd(), new_sum = _mm256_setzero_pd();
  for (; p + 8 <= end; p += 8) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i x = _mm256_and_si256(v, byte);
    const __m256i y = _mm256_and_si256(_mm256_srli_epi32(v, 8), byte);
    const __m256i z = _mm256_srli_epi32(v, 16);
    old_sum = _mm256_add_pd(old_sum, look_up(table, capped_squares(x, y, z, at, past)));
    new_sum = _mm256_add_pd(new_sum, look_up(table, capped_squares(x, y, z, to, past)));
  }
  alignas(32) double lanes[2][4];
  _mm256_store_pd(lanes[0], old_sum);
  _mm256_store_pd(lanes[1], new_sum);
  sums[0][0] += (lanes[0][0] + lanes[0][1]) + (lanes[0][2] + lanes[0][3]);
  sums[0][1] += (lanes[1][0] + lanes[1][1]) + (lanes[1][2] + lanes[1][3]);
  if (p != end) add_terms_plain(p, end, at, to, table, sums);
}

const bool kHas256 = __builtin_cpu_supports("avx2");
#endif

}  // namespace

void add_lattice_terms(const std::uint32_t* p, const std::uint32_t* end, const int at[3], const int to[3],
                       const double* table, double sums[2][2]) {
#if defined(CHROMANNEAL_X86)
  if (end - p >= 8 && kHas256) {
    add_terms_256(p, end, at, to, table, sums);
    return;
  }
#endif
  add_terms_plain(p, end, at, to, table, sums);
}
