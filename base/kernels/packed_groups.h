// Writing one lattice point's packed offsets into its group and finding the
// box the group then spans (packed_format.h): 128-bit byte arithmetic where
// the build has vector forms (SSE2, part of every x86-64 processor, so
// chosen when building and inline), else one offset at a time. Both give
// the same box.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "base/kernels/packed_format.h"
#include "base/kernels/vector_build.h"

#if defined(CHROMANNEAL_VECTOR)
#include <emmintrin.h>
#endif

#if defined(CHROMANNEAL_VECTOR)
namespace packed_groups_detail {
// For each lane of a group of eight, a group with that lane's bits all set.
constexpr std::array<std::array<std::uint32_t, 8>, 8> kOneLane = [] {
  std::array<std::array<std::uint32_t, 8>, 8> lanes{};
  for (std::size_t lane = 0; lane < 8; ++lane) lanes[lane][lane] = 0xFFFFFFFFu;
  return lanes;
}();
}  // namespace packed_groups_detail
#endif

// Sets lane `lane` of the group of eight at `group` (one that holds at least
// one lattice point once it is set) to `value` and returns the group's box
// in the form of PackedFormat::group_box.
inline std::uint64_t put_in_group(std::uint32_t* group, std::size_t lane, std::uint32_t value) {
#if defined(CHROMANNEAL_VECTOR)
  // The group is read before the value is written, and the value put in its
  // lane in registers: a wide read of bytes just written narrowly would wait
  // for the write to land. Then bytewise least and greatest offsets over the
  // eight, with 128-bit byte arithmetic: the filling (90 on every axis, above
  // any offset) never sets the least, and is taken as 0 for the greatest.
  // Every caller's group holds at least one lattice point.
  static_assert(PackedFormat::kPackedGroup == 8, "two 128-bit loads hold a group");
  const __m128i far = _mm_set1_epi32(static_cast<int>(PackedFormat::kFarPacked));
  const __m128i put = _mm_set1_epi32(static_cast<int>(value));
  const std::uint32_t* one_lane = packed_groups_detail::kOneLane[lane].data();
  const __m128i lane_low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(one_lane));
  const __m128i lane_high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(one_lane + 4));
  const __m128i a = _mm_or_si128(_mm_andnot_si128(lane_low, _mm_loadu_si128(reinterpret_cast<const __m128i*>(group))),
                                 _mm_and_si128(lane_low, put));
  const __m128i b =
      _mm_or_si128(_mm_andnot_si128(lane_high, _mm_loadu_si128(reinterpret_cast<const __m128i*>(group + 4))),
                   _mm_and_si128(lane_high, put));
  group[lane] = value;
  __m128i least = _mm_min_epu8(a, b);
  __m128i most = _mm_max_epu8(_mm_andnot_si128(_mm_cmpeq_epi32(a, far), a),
                              _mm_andnot_si128(_mm_cmpeq_epi32(b, far), b));
  least = _mm_min_epu8(least, _mm_shuffle_epi32(least, 0x4E));
  most = _mm_max_epu8(most, _mm_shuffle_epi32(most, 0x4E));
  least = _mm_min_epu8(least, _mm_shuffle_epi32(least, 0xB1));
  most = _mm_max_epu8(most, _mm_shuffle_epi32(most, 0xB1));
  const auto lo = static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_cvtsi128_si32(least)) & 0xFFFFFF);
  const auto hi = static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_cvtsi128_si32(most)) & 0xFFFFFF);
  // As group_box: lo in bytes 0 to 2, 63 - hi in bytes 4 to 6 (no byte borrows: hi <= 63).
  return lo | (0x3F3F3Full - hi) << 32;
#else
  group[lane] = value;
  int lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
  for (int k = 0; k < PackedFormat::kPackedGroup; ++k) {
    if (group[k] == PackedFormat::kFarPacked) continue;
    for (int a = 0; a < 3; ++a) {
      const int v = static_cast<int>(group[k] >> (8 * a) & 0xFF);
      lo[a] = std::min(lo[a], v);
      hi[a] = std::max(hi[a], v);
    }
  }
  return PackedFormat::group_box(lo, hi);
#endif
}
