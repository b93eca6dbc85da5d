// The spacing test against a cell's lattice beads (see close_lattice_beads.h).
#include "refinement/close_lattice_beads.h"

#include <bit>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define CHROMANNEAL_X86 1
#endif

namespace {

bool too_close_whole(long d2) { return d2 < 4 || d2 == 8; }

#if defined(CHROMANNEAL_X86)
// Eight beads at a time, in the byte arithmetic of the pair potential's loop:
// the point lies within -8 and 40 of the corner and the beads within 0 and
// 31 (90 for the filling, never close), so every difference fits a signed
// byte. Only the groups whose box meets the point's box widened by 2 can hold
// a close bead (a squared distance of 8 or less needs every axis within 2).
__attribute__((target("avx2,popcnt"))) bool too_close_256(const SpatialIndex::CellView& cell, const int offset[3]) {
  constexpr int kGroup = SpatialIndex::kPackedGroup;
  constexpr int kRun = SpatialIndex::kBoxRun;
  static_assert(kGroup == 8 && kRun == 4, "one 256-bit load holds a group, and a run of boxes");
  const int groups = static_cast<int>((cell.off - cell.begin + kGroup - 1) / kGroup);
  const int lo[3] = {offset[0] - 2, offset[1] - 2, offset[2] - 2};
  const int hi[3] = {offset[0] + 2, offset[1] + 2, offset[2] + 2};
  const __m256i sixty_four = _mm256_set1_epi8(0x40);
  const __m256i reach =
      _mm256_add_epi64(_mm256_set1_epi64x(static_cast<long long>(SpatialIndex::query_box(lo, hi))), sixty_four);
  const __m256i point = _mm256_set1_epi32(static_cast<int>(SpatialIndex::byte_form(offset)));
  const __m256i pairs = _mm256_set1_epi16(1);
  const __m256i four = _mm256_set1_epi32(4), eight = _mm256_set1_epi32(8);
  for (int g = 0; g < groups; g += kRun) {
    // SpatialIndex::box_meets for four boxes.
    const __m256i boxes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cell.boxes + g));
    const __m256i bits = _mm256_and_si256(_mm256_sub_epi64(reach, boxes), sixty_four);
    unsigned meets = static_cast<unsigned>(_mm256_movemask_pd(_mm256_castsi256_pd(_mm256_cmpeq_epi64(bits, sixty_four))));
    for (; meets != 0; meets &= meets - 1) {
      const std::uint32_t* group = cell.packed + (g + std::countr_zero(meets)) * kGroup;
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(group));
      const __m256i d = _mm256_abs_epi8(_mm256_sub_epi8(v, point));
      const __m256i d2 = _mm256_madd_epi16(_mm256_maddubs_epi16(d, d), pairs);
      const __m256i close = _mm256_or_si256(_mm256_cmpgt_epi32(four, d2), _mm256_cmpeq_epi32(d2, eight));
      if (!_mm256_testz_si256(close, close)) return true;
    }
  }
  return false;
}

const bool kHas256 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
#endif

}  // namespace

bool lattice_bead_too_close_portable(const SpatialIndex::CellView& cell, const int offset[3]) {
  const long x = cell.ox + offset[0], y = cell.oy + offset[1], z = cell.oz + offset[2];
  for (const SpatialIndex::Point* q = cell.begin; q != cell.off; ++q) {
    const long dx = static_cast<long>(q->x) - x, dy = static_cast<long>(q->y) - y, dz = static_cast<long>(q->z) - z;
    if (too_close_whole(dx * dx + dy * dy + dz * dz)) return true;
  }
  return false;
}

bool lattice_bead_too_close(const SpatialIndex::CellView& cell, const int offset[3]) {
  if (cell.off == cell.begin) return false;
#if defined(CHROMANNEAL_X86)
  if (kHas256) return too_close_256(cell, offset);
#endif
  return lattice_bead_too_close_portable(cell, offset);
}
