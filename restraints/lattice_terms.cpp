// The lattice loop of the pair potential (see lattice_terms.h).
#include "restraints/lattice_terms.h"

#include <array>
#include <bit>

#include "lattice/spatial_index.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define CHROMANNEAL_X86 1
#endif

namespace {

// One bead at a time; successive beads go to the two rows of sums in turn.
// Only beads closer than `keep` (squared) to either place are added; returns
// how many were.
int add_terms_plain(const std::uint32_t* p, const std::uint32_t* end, const int at[3], const int to[3],
                    const double* table, int keep, double sums[2][2]) {
  auto squared = [](int x, int y, int z, const int c[3]) {
    const int dx = x - c[0], dy = y - c[1], dz = z - c[2];
    const int d2 = dx * dx + dy * dy + dz * dz;
    return d2 < 257 ? d2 : 257;
  };
  int k = 0, kept = 0;
  for (; p != end; ++p) {
    const int x = static_cast<int>(*p & 0xFF), y = static_cast<int>(*p >> 8 & 0xFF), z = static_cast<int>(*p >> 16);
    const int a = squared(x, y, z, at), b = squared(x, y, z, to);
    if (a >= keep && b >= keep) continue;
    sums[k][0] += table[a];
    sums[k][1] += table[b];
    k ^= 1;
    ++kept;
  }
  return kept;
}

int add_cells_plain(const LatticeCell* cells, int count, const std::uint32_t* own, const double* table, int keep,
                    double sums[2][2]) {
  int kept = 0;
  for (const LatticeCell* cell = cells; cell != cells + count; ++cell) {
    const std::uint32_t* p = cell->packed;
    const std::uint32_t* end = p + cell->groups * SpatialIndex::kPackedGroup;
    int at[3], to[3];
    for (int a = 0; a < 3; ++a) {
      at[a] = SpatialIndex::byte_coordinate(cell->at, a);
      to[a] = SpatialIndex::byte_coordinate(cell->to, a);
    }
    if (own >= p && own < end) {
      kept += add_terms_plain(p, own, at, to, table, keep, sums);
      kept += add_terms_plain(own + 1, end, at, to, table, keep, sums);
    } else {
      kept += add_terms_plain(p, end, at, to, table, keep, sums);
    }
  }
  return kept;
}

#if defined(CHROMANNEAL_X86)
// Squared distances of eight beads from a point, capped at 257, in byte
// arithmetic: the point's offsets lie within -17 and 48 of the corner (the
// cell is within the cut-off of it) and the beads' within 0 and 31, or 90
// for the filling, so every difference fits a signed byte and every sum of
// two squares a 16-bit lane.
__attribute__((target("avx2"))) inline __m256i capped_squares(__m256i v, std::uint32_t point, __m256i pairs,
                                                              __m256i past) {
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
__attribute__((target("avx2,popcnt"))) inline int add_groups_256(const LatticeCell* cells, const std::int32_t* picked,
                                                                 int n, const std::uint32_t* own, const double* table,
                                                                 __m256i keep, __m128d& even, __m128d& odd) {
  constexpr int kGroup = SpatialIndex::kPackedGroup;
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

// Eight beads at a time: one 256-bit load holds their offsets and gives
// their sixteen squared distances. The groups whose box meets the reach are
// picked out first, four box tests at a time and without a branch on each;
// of their beads only those within the cut-off of either place are kept
// (the filling of a group and the bead left out never are), and their terms
// are read from the table (plain reads: on common processors faster than
// gathers) in the order of the cells, their groups and their beads. Every
// term passed over is exactly 0.
__attribute__((target("avx2,popcnt"))) int add_cells_256(const LatticeCell* cells, int count,
                                                         const std::uint32_t* own, const double* table, int keep_below,
                                                         double sums[2][2]) {
  constexpr int kGroup = SpatialIndex::kPackedGroup;
  static_assert(kGroup == 8, "one 256-bit load holds a group");
  constexpr int kChunk = kMaxPicked;  // groups picked out before they are summed
  __m128d even = _mm_loadu_pd(sums[0]), odd = _mm_loadu_pd(sums[1]);  // (at, to) each
  alignas(16) std::int32_t picked[kChunk];  // see kCellShift
  const __m256i keep = _mm256_set1_epi32(keep_below);
  int kept = 0;

  // The groups that meet the reach are picked out a run of box tests at a
  // time, and summed whenever the list may fill.
  int n = 0;
  constexpr int kRun = SpatialIndex::kBoxRun;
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
      // SpatialIndex::box_meets for four boxes.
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

const bool kHas256 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
#endif

}  // namespace

void add_lattice_terms(const LatticeCell* cells, int count, const std::uint32_t* own, const double* table,
                       double sums[2][2]) {
  add_near_lattice_terms(cells, count, own, table, kPastCutoff, sums);
}

int add_near_lattice_terms(const LatticeCell* cells, int count, const std::uint32_t* own, const double* table,
                           int keep_below, double sums[2][2]) {
  if (count <= 0) return 0;
#if defined(CHROMANNEAL_X86)
  if (kHas256) return add_cells_256(cells, count, own, table, keep_below, sums);
#endif
  return add_cells_plain(cells, count, own, table, keep_below, sums);
}

void add_lattice_terms_portable(const LatticeCell* cells, int count, const std::uint32_t* own, const double* table,
                                double sums[2][2]) {
  add_cells_plain(cells, count, own, table, kPastCutoff, sums);
}

int add_near_lattice_terms_portable(const LatticeCell* cells, int count, const std::uint32_t* own,
                                    const double* table, int keep_below, double sums[2][2]) {
  return add_cells_plain(cells, count, own, table, keep_below, sums);
}
