// The lattice loop of the pair potential (see lattice_terms.h).
#include "restraints/lattice_terms.h"

#include "lattice/spatial_index.h"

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

void add_cells_plain(const LatticeCell* cells, int count, const std::uint32_t* own, const double* table,
                     double sums[2][2]) {
  for (const LatticeCell* cell = cells; cell != cells + count; ++cell) {
    const std::uint32_t* p = cell->packed;
    const std::uint32_t* end = p + cell->groups * SpatialIndex::kPackedGroup;
    int at[3], to[3];
    for (int a = 0; a < 3; ++a) {
      at[a] = SpatialIndex::byte_coordinate(cell->at, a);
      to[a] = SpatialIndex::byte_coordinate(cell->to, a);
    }
    if (own >= p && own < end) {
      add_terms_plain(p, own, at, to, table, sums);
      add_terms_plain(own + 1, end, at, to, table, sums);
    } else {
      add_terms_plain(p, end, at, to, table, sums);
    }
  }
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

// Eight beads at a time: one 256-bit load holds their offsets; the sixteen
// squared distances go through memory to plain table reads (on common
// processors these are faster than gathers). The groups of all cells are
// taken in one run: first those whose box meets the reach are picked out
// (without a branch per group), then the picked ones are summed, in order.
// The filling of a group looks up entry 257 (0), which leaves the sums as
// they are; so does the bead left out, set to the same far offsets in a
// copy of its group.
__attribute__((target("avx2"))) void add_cells_256(const LatticeCell* cells, int count, const std::uint32_t* own,
                                                   const double* table, double sums[2][2]) {
  constexpr int kGroup = SpatialIndex::kPackedGroup;
  static_assert(kGroup == 8, "one 256-bit load holds a group");
  constexpr int kChunk = 128;  // groups picked out before they are summed
  const __m256i pairs = _mm256_set1_epi16(1);
  const __m256i past = _mm256_set1_epi32(257);
  __m128d even = _mm_loadu_pd(sums[0]), odd = _mm_loadu_pd(sums[1]);  // (at, to) each
  alignas(32) std::int32_t index[2][8];
  alignas(32) std::uint32_t own_group[kGroup];
  const std::uint32_t* picked[kChunk];
  int picked_cell[kChunk];

  int groups[kMaxLatticeCells + 1];
  int left = 0;
  for (int k = 0; k < count; ++k) left += groups[k] = cells[k].groups;
  groups[count] = 0;
  int c = 0, g = 0;  // the next group to look at: group g of cell c
  while (left > 0) {
    // Pick out the groups that meet the reach among the next kChunk.
    const int scan = left < kChunk ? left : kChunk;
    left -= scan;
    int n = 0;
    for (int t = 0; t < scan; ++t) {
      const LatticeCell& cell = cells[c];
      picked[n] = cell.packed + g * kGroup;
      picked_cell[n] = c;
      n += SpatialIndex::box_meets(cell.boxes[g], cell.reach);
      const int next_cell = ++g == groups[c];
      c += next_cell;
      g &= next_cell - 1;  // back to 0 in the next cell, without a branch
    }
    for (int i = 0; i < n; ++i) {
      const LatticeCell& cell = cells[picked_cell[i]];
      const std::uint32_t* group = picked[i];
      const std::uintptr_t own_lane = (reinterpret_cast<std::uintptr_t>(own) - reinterpret_cast<std::uintptr_t>(group)) /
                                      sizeof(std::uint32_t);
      if (own_lane < static_cast<std::uintptr_t>(kGroup)) {
        for (int k = 0; k < kGroup; ++k) own_group[k] = group[k];
        own_group[own_lane] = SpatialIndex::kFarPacked;
        group = own_group;
      }
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(group));
      _mm256_store_si256(reinterpret_cast<__m256i*>(index[0]), capped_squares(v, cell.at, pairs, past));
      _mm256_store_si256(reinterpret_cast<__m256i*>(index[1]), capped_squares(v, cell.to, pairs, past));
      for (int k = 0; k < 8; k += 2) {
        even = _mm_add_pd(even, _mm_loadh_pd(_mm_load_sd(table + index[0][k]), table + index[1][k]));
        odd = _mm_add_pd(odd, _mm_loadh_pd(_mm_load_sd(table + index[0][k + 1]), table + index[1][k + 1]));
      }
    }
  }
  _mm_storeu_pd(sums[0], even);
  _mm_storeu_pd(sums[1], odd);
}

const bool kHas256 = __builtin_cpu_supports("avx2");
#endif

}  // namespace

void add_lattice_terms(const LatticeCell* cells, int count, const std::uint32_t* own, const double* table,
                       double sums[2][2]) {
  if (count <= 0) return;
#if defined(CHROMANNEAL_X86)
  if (kHas256) {
    add_cells_256(cells, count, own, table, sums);
    return;
  }
#endif
  add_cells_plain(cells, count, own, table, sums);
}

void add_lattice_terms_portable(const LatticeCell* cells, int count, const std::uint32_t* own, const double* table,
                                double sums[2][2]) {
  add_cells_plain(cells, count, own, table, sums);
}
