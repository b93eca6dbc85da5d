// The 256-bit forms of the packed cells' loops (see packed_loops.h): eight
// beads of a group at a time from one load, groups passed over by their
// boxes four at a time.
#include "base/kernels/packed_loops.h"

#if defined(CHROMANNEAL_VECTOR)

#include <immintrin.h>

#include <array>
#include <bit>

namespace kernels_256_forms {

using LatticeCell = PackedFormat::LatticeCell;
using CellView = PackedFormat::CellView;

namespace {

// Squared distances of eight beads from a point, capped at 257, in byte
// arithmetic: the point's offsets lie within -17 and 48 of the corner (the
// cell is within the cut-off of it) and the beads' within 0 and 31, or 90
// for the filling, so every difference fits a signed byte and every sum of
// two squares a 16-bit lane.
CHROMANNEAL_TARGET_256 inline __m256i capped_squares(__m256i v, std::uint32_t point, __m256i pairs, __m256i past) {
  const __m256i d = _mm256_abs_epi8(_mm256_sub_epi8(v, _mm256_set1_epi32(static_cast<int>(point))));
  const __m256i halves = _mm256_maddubs_epi16(d, d);  // dx dx + dy dy, and dz dz, per 16 bits
  return _mm256_min_epi32(_mm256_madd_epi16(halves, pairs), past);
}

// For each 4-bit mask, the places of its set bits in order (the rest 0).
struct alignas(16) Lanes {
  std::int32_t lane[4];
};
constexpr std::array<Lanes, 16> kLanesOf = [] {
  std::array<Lanes, 16> lanes{};
  for (int mask = 0; mask < 16; ++mask) {
    int k = 0;
    for (int lane = 0; lane < 4; ++lane)
      if (mask >> lane & 1) lanes[static_cast<std::size_t>(mask)].lane[k++] = lane;
  }
  return lanes;
}();

// A picked group: its cell's number (high 16 bits) and its own (low 16).
constexpr int kCellShift = 16;
constexpr int kMaxPicked = 128;  // groups picked out before they are summed

// For each 8-bit mask, the places of its set bits in order (the rest 0), as
// bytes: the permutation that packs the marked lanes of eight.
constexpr std::array<std::uint64_t, 256> kPackOf = [] {
  std::array<std::uint64_t, 256> pack{};
  for (int mask = 0; mask < 256; ++mask) {
    int k = 0;
    for (int lane = 0; lane < 8; ++lane)
      if (mask >> lane & 1) pack[static_cast<std::size_t>(mask)] |= static_cast<std::uint64_t>(lane) << (8 * k++);
  }
  return pack;
}();

// Adds the `n` picked groups (group pointers and their cells' places) to the
// running sums. The terms of a group's beads are found eight at a time; only
// the beads within the cut-off of either place are kept, as the pair of
// their table places (at, to) in one number, and their terms are then read
// and added in one straight run.
CHROMANNEAL_TARGET_256 inline int add_groups_256(const LatticeCell* cells, const std::int32_t* picked, int n,
                                                 const std::uint32_t* own, const double* table, __m256i keep,
                                                 __m128d& even, __m128d& odd) {
  constexpr int kGroup = PackedFormat::kPackedGroup;
  const __m256i pairs = _mm256_set1_epi16(1);
  const __m256i past = _mm256_set1_epi32(257);
  std::uint32_t kept[kMaxPicked * kGroup + kGroup];  // (at | to << 16) of the beads within the cut-off
  int count = 0;
  for (int i = 0; i < n; ++i) {
    const LatticeCell& cell = cells[picked[i] >> kCellShift];
    const std::uint32_t* group = cell.packed + (picked[i] & ((1 << kCellShift) - 1)) * kGroup;
    // The bead itself, when it is in this group, is not kept.
    const std::uintptr_t own_lane = (reinterpret_cast<std::uintptr_t>(own) - reinterpret_cast<std::uintptr_t>(group)) /
                                    sizeof(std::uint32_t);
    const unsigned own_bit = own_lane < static_cast<std::uintptr_t>(kGroup) ? 1u << own_lane : 0u;
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(group));
    const __m256i at = capped_squares(v, cell.at, pairs, past), to = capped_squares(v, cell.to, pairs, past);
    const __m256i near = _mm256_or_si256(_mm256_cmpgt_epi32(keep, at), _mm256_cmpgt_epi32(keep, to));
    const unsigned mask = static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(near))) & ~own_bit;
    const __m256i order = _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(static_cast<long long>(kPackOf[mask])));
    const __m256i both = _mm256_or_si256(at, _mm256_slli_epi32(to, 16));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(kept + count), _mm256_permutevar8x32_epi32(both, order));
    count += std::popcount(mask);
  }
  int k = 0;
  for (; k + 2 <= count; k += 2) {
    even = _mm_add_pd(even, _mm_loadh_pd(_mm_load_sd(table + (kept[k] & 0xFFFF)), table + (kept[k] >> 16)));
    odd = _mm_add_pd(odd, _mm_loadh_pd(_mm_load_sd(table + (kept[k + 1] & 0xFFFF)), table + (kept[k + 1] >> 16)));
  }
  if (k < count) {
    even = _mm_add_pd(even, _mm_loadh_pd(_mm_load_sd(table + (kept[k] & 0xFFFF)), table + (kept[k] >> 16)));
  }
  return count;
}

}  // namespace

// Eight beads at a time: one 256-bit load holds their offsets and gives
// their sixteen squared distances. The groups whose box meets the reach are
// picked out first, four box tests at a time and without a branch on each;
// of their beads only those within the cut-off of either place are kept
// (the filling of a group and the bead left out never are), and their terms
// are read from the table (plain reads: on common processors faster than
// gathers) in the order of the cells, their groups and their beads. Every
// term passed over is exactly 0.
CHROMANNEAL_TARGET_256 int add_lattice_terms(const LatticeCell* cells, int count, const std::uint32_t* own,
                                                const double* table, int keep_below, double sums[2][2]) {
  constexpr int kGroup = PackedFormat::kPackedGroup;
  static_assert(kGroup == 8, "one 256-bit load holds a group");
  constexpr int kChunk = kMaxPicked;  // groups picked out before they are summed
  __m128d even = _mm_loadu_pd(sums[0]), odd = _mm_loadu_pd(sums[1]);  // (at, to) each
  alignas(16) std::int32_t picked[kChunk];  // see kCellShift
  const __m256i keep = _mm256_set1_epi32(keep_below);
  int kept = 0;

  // The groups that meet the reach are picked out a run of box tests at a
  // time, and summed whenever the list may fill.
  int n = 0;
  constexpr int kRun = PackedFormat::kBoxRun;
  static_assert(kRun == 4, "one 256-bit load holds a run of boxes");
  const __m256i sixty_four = _mm256_set1_epi8(0x40);
  for (int c = 0; c < count; ++c) {
    const LatticeCell& cell = cells[c];
    const __m256i reach = _mm256_add_epi64(_mm256_set1_epi64x(static_cast<long long>(cell.reach)), sixty_four);
    for (int g = 0; g < cell.groups; g += kRun) {
      if (n > kChunk - kRun) {
        kept += add_groups_256(cells, picked, n, own, table, keep, even, odd);
        n = 0;
      }
      // PackedFormat::box_meets for four boxes.
      const __m256i boxes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cell.boxes + g));
      // The run's offsets (two cache lines), fetched ahead of the summing.
      __builtin_prefetch(cell.packed + g * kGroup);
      __builtin_prefetch(cell.packed + g * kGroup + 2 * kGroup);
      const __m256i bits = _mm256_and_si256(_mm256_sub_epi64(reach, boxes), sixty_four);
      const int meets = _mm256_movemask_pd(_mm256_castsi256_pd(_mm256_cmpeq_epi64(bits, sixty_four)));
      // The groups that meet, in order, written without a branch on each.
      const __m128i lanes = _mm_load_si128(reinterpret_cast<const __m128i*>(&kLanesOf[static_cast<std::size_t>(meets)]));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(picked + n), _mm_add_epi32(lanes, _mm_set1_epi32(c << kCellShift | g)));
      n += std::popcount(static_cast<unsigned>(meets));
    }
  }
  kept += add_groups_256(cells, picked, n, own, table, keep, even, odd);
  _mm_storeu_pd(sums[0], even);
  _mm_storeu_pd(sums[1], odd);
  return kept;
}

// Eight beads at a time, in the byte arithmetic of the pair potential's loop:
// the point lies within -8 and 40 of the corner and the beads within 0 and
// 31 (90 for the filling, never close), so every difference fits a signed
// byte. Only the groups whose box meets the point's box widened by 2 can hold
// a close bead (a squared distance of 8 or less needs every axis within 2).
CHROMANNEAL_TARGET_256 bool lattice_bead_too_close(const CellView& cell, const int offset[3]) {
  constexpr int kGroup = PackedFormat::kPackedGroup;
  constexpr int kRun = PackedFormat::kBoxRun;
  static_assert(kGroup == 8 && kRun == 4, "one 256-bit load holds a group, and a run of boxes");
  const int groups = static_cast<int>((cell.off - cell.begin + kGroup - 1) / kGroup);
  const int lo[3] = {offset[0] - 2, offset[1] - 2, offset[2] - 2};
  const int hi[3] = {offset[0] + 2, offset[1] + 2, offset[2] + 2};
  const __m256i sixty_four = _mm256_set1_epi8(0x40);
  const __m256i reach =
      _mm256_add_epi64(_mm256_set1_epi64x(static_cast<long long>(PackedFormat::query_box(lo, hi))), sixty_four);
  const __m256i point = _mm256_set1_epi32(static_cast<int>(PackedFormat::byte_form(offset)));
  const __m256i pairs = _mm256_set1_epi16(1);
  const __m256i four = _mm256_set1_epi32(4), eight = _mm256_set1_epi32(8);
  for (int g = 0; g < groups; g += kRun) {
    // PackedFormat::box_meets for four boxes.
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

}  // namespace kernels_256_forms

#endif  // CHROMANNEAL_VECTOR
