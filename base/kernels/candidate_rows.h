// The rows of the expansion's candidate box: for slices of the box (one x
// each), the run of each row (x, y) as its first z and count (a plain and a
// 256-bit form, in the table of kernels); the candidates before each row;
// and the last row that starts at or before a candidate (128-bit forms,
// part of every x86-64 processor and small enough to stay inline, and the
// same one value at a time).
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/kernels/vector_build.h"

#if defined(CHROMANNEAL_VECTOR)
#include <emmintrin.h>
#endif

// Rows a slice of the candidate box holds: room for whole groups of four.
inline constexpr int kRowRoom = 12;
// Past every count of candidates: fills the room after the last slice and row.
inline constexpr std::int32_t kNeverBefore = 0x7FFFFFFF;

// The runs of one slice's rows when the last bead, the target and the
// reach's square are whole numbers: row j (y = y0 + j) keeps the z of
// [z_low, z_high] within isqrt(rest - (y - yc)^2) of zc, and none when that
// is negative. Writes each row's first z and count (0 for none); the vector
// form fills the slice's room up to a multiple of four rows. Every
// coordinate lies within 2^24 and rest below 2^52.
void grid_rows_portable(double rest, long y0, int rows, double yc, long z_low, long z_high, double zc,
                        std::int32_t* first, std::int32_t* count);
// The same for the slices x = x0 .. x0 + slices - 1 at once, with rest =
// limit - (x - xc)^2 for each; slice i's rows go to first and count plus i
// times kRowRoom.
using GridSlices = void (*)(double limit, long x0, int slices, double xc, long y0, int rows, double yc, long z_low,
                            long z_high, double zc, std::int32_t* first, std::int32_t* count);

namespace kernels_plain {
void grid_slices(double limit, long x0, int slices, double xc, long y0, int rows, double yc, long z_low, long z_high,
                 double zc, std::int32_t* first, std::int32_t* count);
}  // namespace kernels_plain

#if defined(CHROMANNEAL_VECTOR)
namespace kernels_256_forms {
CHROMANNEAL_TARGET_256 void grid_slices(double limit, long x0, int slices, double xc, long y0, int rows, double yc,
                                        long z_low, long z_high, double zc, std::int32_t* first, std::int32_t* count);
}  // namespace kernels_256_forms
#endif

// Writes before + the sum of counts[0 .. j) to before_row[j] for j below
// `rows`, kNeverBefore to the rest of the room (kRowRoom entries), and
// returns before + the sum of the first `rows` counts (the counts past them
// are ignored).
inline std::int32_t count_before_portable(const std::int32_t* counts, int rows, std::int32_t before,
                                          std::int32_t* before_row) {
  for (int j = 0; j < kRowRoom; ++j) {
    before_row[j] = j < rows ? before : kNeverBefore;
    if (j < rows) before += counts[j];
  }
  return before;
}

inline std::int32_t count_before(const std::int32_t* counts, int rows, std::int32_t before, std::int32_t* before_row) {
#if defined(CHROMANNEAL_VECTOR)
  static_assert(kRowRoom == 12, "three groups of four rows");
  __m128i carry = _mm_set1_epi32(before);
  const __m128i lane = _mm_set_epi32(3, 2, 1, 0);
  for (int q = 0; q < kRowRoom; q += 4) {
    const __m128i used = _mm_cmpgt_epi32(_mm_set1_epi32(rows - q), lane);
    const __m128i c = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(counts + q)), used);
    __m128i sums = _mm_add_epi32(c, _mm_slli_si128(c, 4));
    sums = _mm_add_epi32(sums, _mm_slli_si128(sums, 8));  // through each row
    const __m128i ahead = _mm_add_epi32(_mm_sub_epi32(sums, c), carry);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(before_row + q),
                     _mm_or_si128(_mm_and_si128(used, ahead), _mm_andnot_si128(used, _mm_set1_epi32(kNeverBefore))));
    carry = _mm_add_epi32(carry, _mm_shuffle_epi32(sums, 0xFF));
  }
  return _mm_cvtsi128_si32(carry);
#else
  return count_before_portable(counts, rows, before, before_row);
#endif
}

// The last of the kRowRoom entries of `before` (ascending, the first at most
// k) that is at most k: the count of those at most k, less one, found
// without a branch on the data (the draws make it unpredictable).
inline std::size_t last_at_most_portable(const std::int32_t* before, std::int32_t k) {
  int at_most = 0;
  for (int q = 0; q < kRowRoom; ++q) at_most += before[q] <= k;
  return static_cast<std::size_t>(at_most - 1);
}

inline std::size_t last_at_most(const std::int32_t* before, std::int32_t k) {
#if defined(CHROMANNEAL_VECTOR)
  // Each comparison gives -1 for an entry above k; their sum, lane by lane
  // and then across, is less the count of those.
  const __m128i key = _mm_set1_epi32(k);
  __m128i above = _mm_setzero_si128();
  for (int q = 0; q < kRowRoom; q += 4)
    above = _mm_add_epi32(above, _mm_cmpgt_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(before + q)), key));
  above = _mm_add_epi32(above, _mm_shuffle_epi32(above, 0x4E));
  above = _mm_add_epi32(above, _mm_shuffle_epi32(above, 0xB1));
  return static_cast<std::size_t>(kRowRoom + _mm_cvtsi128_si32(above) - 1);
#else
  return last_at_most_portable(before, k);
#endif
}
