// The lattice loop of the pair potential (see lattice_terms.h).
#include "restraints/lattice_terms.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define CHROMANNEAL_X86 1
#endif

namespace {

using Point = SpatialIndex::Point;

#if defined(CHROMANNEAL_X86)
// Two beads at a time, in 128-bit vectors holding (at, to) pairs.
void add_terms_128(const Point* p, const Point* end, const node& at, double x, double y, double z,
                   const double* table, double sums[2][2]) {
  const __m128d ax = _mm_set_pd(x, at.x), ay = _mm_set_pd(y, at.y), az = _mm_set_pd(z, at.z);
  const __m128d past = _mm_set1_pd(257.0);
  __m128d even = _mm_loadu_pd(sums[0]), odd = _mm_loadu_pd(sums[1]);
  auto terms = [&](const Point& q) {
    const __m128d dx = _mm_sub_pd(_mm_set1_pd(q.x), ax), dy = _mm_sub_pd(_mm_set1_pd(q.y), ay),
                  dz = _mm_sub_pd(_mm_set1_pd(q.z), az);
    const __m128d d2 = _mm_add_pd(_mm_add_pd(_mm_mul_pd(dx, dx), _mm_mul_pd(dy, dy)), _mm_mul_pd(dz, dz));
    const __m128i whole = _mm_cvttpd_epi32(_mm_min_pd(d2, past));
    const int i0 = _mm_cvtsi128_si32(whole), i1 = _mm_cvtsi128_si32(_mm_shuffle_epi32(whole, 1));
    return _mm_loadh_pd(_mm_load_sd(table + i0), table + i1);
  };
  for (; p + 1 < end; p += 2) {
    even = _mm_add_pd(even, terms(p[0]));
    odd = _mm_add_pd(odd, terms(p[1]));
  }
  if (p != end) even = _mm_add_pd(even, terms(*p));
  _mm_storeu_pd(sums[0], even);
  _mm_storeu_pd(sums[1], odd);
}

// Squared distances of four beads from a place, capped at 257, as integers.
__attribute__((target("avx2"))) inline __m128i whole_squared(__m256d qx, __m256d qy, __m256d qz, __m256d cx,
                                                             __m256d cy, __m256d cz, __m256d past) {
  const __m256d dx = _mm256_sub_pd(qx, cx), dy = _mm256_sub_pd(qy, cy), dz = _mm256_sub_pd(qz, cz);
  const __m256d d2 = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(dx, dx), _mm256_mul_pd(dy, dy)), _mm256_mul_pd(dz, dz));
  return _mm256_cvttpd_epi32(_mm256_min_pd(d2, past));
}

// The table entries at four indexes (a masked gather with every lane on).
__attribute__((target("avx2"))) inline __m256d look_up(const double* table, __m128i index) {
  const __m256d all = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
  return _mm256_mask_i32gather_pd(_mm256_setzero_pd(), table, index, all, 8);
}

// Four beads at a time: their records are loaded whole and transposed into
// x, y and z vectors; the table is read by a gather.
__attribute__((target("avx2"))) void add_terms_256(const Point* p, const Point* end, const node& at, double x,
                                                   double y, double z, const double* table, double sums[2][2]) {
  static_assert(sizeof(Point) == 32, "a bead record is four doubles wide");
  const __m256d ax = _mm256_set1_pd(at.x), ay = _mm256_set1_pd(at.y), az = _mm256_set1_pd(at.z);
  const __m256d tx = _mm256_set1_pd(x), ty = _mm256_set1_pd(y), tz = _mm256_set1_pd(z);
  const __m256d past = _mm256_set1_pd(257.0);
  __m256d old_sum = _mm256_setzero_pd(), new_sum = _mm256_setzero_pd();
  for (; p + 4 <= end; p += 4) {
    const __m256d r0 = _mm256_loadu_pd(&p[0].x), r1 = _mm256_loadu_pd(&p[1].x);
    const __m256d r2 = _mm256_loadu_pd(&p[2].x), r3 = _mm256_loadu_pd(&p[3].x);
    const __m256d xz01 = _mm256_unpacklo_pd(r0, r1), y01 = _mm256_unpackhi_pd(r0, r1);
    const __m256d xz23 = _mm256_unpacklo_pd(r2, r3), y23 = _mm256_unpackhi_pd(r2, r3);
    const __m256d qx = _mm256_permute2f128_pd(xz01, xz23, 0x20);
    const __m256d qz = _mm256_permute2f128_pd(xz01, xz23, 0x31);
    const __m256d qy = _mm256_permute2f128_pd(y01, y23, 0x20);
    old_sum = _mm256_add_pd(old_sum, look_up(table, whole_squared(qx, qy, qz, ax, ay, az, past)));
    new_sum = _mm256_add_pd(new_sum, look_up(table, whole_squared(qx, qy, qz, tx, ty, tz, past)));
  }
  // The four lanes of each sum into the first row, then the last beads.
  alignas(32) double lanes[2][4];
  _mm256_store_pd(lanes[0], old_sum);
  _mm256_store_pd(lanes[1], new_sum);
  sums[0][0] += (lanes[0][0] + lanes[0][1]) + (lanes[0][2] + lanes[0][3]);
  sums[0][1] += (lanes[1][0] + lanes[1][1]) + (lanes[1][2] + lanes[1][3]);
  if (p != end) add_terms_128(p, end, at, x, y, z, table, sums);
}

const bool kHas256 = __builtin_cpu_supports("avx2");
#endif

}  // namespace

void add_lattice_terms(const Point* p, const Point* end, const node& at, double x, double y, double z,
                       const double* table, double sums[2][2]) {
#if defined(CHROMANNEAL_X86)
  if (end - p >= 4 && kHas256) {
    add_terms_256(p, end, at, x, y, z, table, sums);
    return;
  }
  add_terms_128(p, end, at, x, y, z, table, sums);
#else
  auto look_up = [table](double d2) { return table[static_cast<int>(d2 < 257.0 ? d2 : 257.0)]; };
  for (int k = 0; p != end; ++p, k ^= 1) {
    const double dx = p->x - at.x, dy = p->y - at.y, dz = p->z - at.z;
    const double ex = p->x - x, ey = p->y - y, ez = p->z - z;
    sums[k][0] += look_up((dx * dx + dy * dy) + dz * dz);
    sums[k][1] += look_up((ex * ex + ey * ey) + ez * ez);
  }
#endif
}
