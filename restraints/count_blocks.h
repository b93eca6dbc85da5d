// The count cost's terms of a long chain with every row full, held in two
// parts: each bead's near partners exact (the beads of its own block of k
// consecutive beads and of the m blocks on either side), and its far
// partners summed block by block, against each block's centroid kept from
// the chain's last recount. Bead i's terms with the beads j of a far block B
// are scored at D = sqrt(|x_i - c_B|^2 + r_B^2), the root mean square
// distance from i to B's beads were they spread about c_B by r_B^2, the
// mean squared radius B's own pairs' targets give it (the data's radius,
// not the chain's: a block's own shape feels no far term), so they add to
//   P (D - mean t)^2 + sum (t - mean t)^2 + Z min(D - t0, 0)^2
// (P its counted pairs, t their targets, Z its zeros' weight). Each bead
// keeps its own far pairs, each far pair is counted from both of its
// beads: a bead's far pull is that of its pairs, and the form's total
// counts its far pairs twice. A trial reads about (2m + 1) k near terms and
// one term a block; memory is n ((2m + 1) k + n / k) terms.
// Bound: every bead of B within R_B of c_B puts each far distance within
// e = R_B + r_B of D, so a bead's terms with B differ from the pair-by-pair
// sum by at most e (2 sum w |D - t| + e sum w) over its pairs with B (w a
// term's weight, t its target; t0 for a zero).
// It holds no per-model state: the centroids are the caller's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/kernels/bead_places.h"

class CountBlocks {
 public:
  CountBlocks() = default;
  // A chain of n beads in blocks of k, its pairs within `near` blocks of
  // each other exact. Every pair starts as an observed zero at t0 =
  // `zero_distance` weighing zero_weight[separation] (size n; 0: no term),
  // links (separation 1) as two-sided terms at `link`; add_pair then gives
  // a pair its count's target.
  CountBlocks(int n, int k, int near, double link, double zero_distance, const std::vector<double>& zero_weight);

  // Pair (a, b), a < b, a two-sided term of weight 1 at `target` (instead of
  // its zero or its link); each pair at most once.
  void add_pair(int a, int b, double target);
  // Ends the adding: the far terms lose the zeros of their counted pairs,
  // the blocks take their radii.
  void finish();

  int beads() const { return n_; }
  int block_count() const { return blocks_; }
  int block_of(int bead) const { return bead / k_; }
  // Beads of block b.
  int block_size(int b) const;
  // The sum of every term's weight over every row (each pair twice), as
  // full rows of the same terms would count it.
  double row_weights() const { return row_weights_; }
  // The longest target of a link.
  double longest_link_target() const { return longest_link_; }
  // Bytes of a bead's terms with one far block (while adding, twice that).
  static constexpr std::size_t kFarBytes = 4 * sizeof(float) + sizeof(double);

  // Bytes the terms hold.
  std::size_t bytes() const;

  // Each block's centroid for the chain's places: x, y, z of block b at kCentre b.
  static constexpr std::size_t kCentre = 3;
  std::vector<double> centroids(const BeadPlaces& places) const;
  // The cost of beads 0..n-1 against `centroids`, or the places' own (beads
  // n.. absent: their terms and every block not wholly below n left out).
  // With `far`, each bead's far terms (far_terms) go to far[bead].
  double total(const BeadPlaces& places, int n, const std::vector<double>& centroids,
               std::vector<double>* far = nullptr) const;
  double total(const BeadPlaces& places, int n) const { return total(places, n, centroids(places)); }
  // The change of total(places, n, centroids) when bead `index` moves from
  // `from` to `to` (the centroids held).
  double change(const BeadPlaces& places, int n, const std::vector<double>& centroids, int index, const double from[3],
                const double to[3]) const;
  // The same in two parts: the near terms' change, and bead `index`'s far
  // terms at `at` (of the whole chain), which change only when it moves.
  double near_change(const BeadPlaces& places, int n, int index, const double from[3], const double to[3]) const;
  double far_terms(const std::vector<double>& centroids, int index, const double at[3]) const {
    return far_sum(centroids, index, blocks_, at);
  }

 private:
  // A bead's terms with one far block, as floats: P, the mean target, the
  // targets' squared deviations from it (while adding: the sum of the
  // targets and of their squares), Z.
  struct Far {
    float pairs = 0.0f, mean = 0.0f, spread = 0.0f, zero = 0.0f;
  };
  double far_term(const Far& f, double d2) const;
  // Bead i's near row: beads [near_begin(i), near_end(i)) but itself, in order.
  int near_begin(int bead) const;
  int near_end(int bead) const;
  // The near terms of bead `bead` at `at` against beads [begin, end), skipping itself.
  double near_sum(const BeadPlaces& places, int bead, int begin, int end, const double at[3]) const;
  double* near_entry(int bead, int other);
  Far& far(int bead, int block) { return far_[static_cast<std::size_t>(bead) * blocks_ + block]; }
  // Bead `bead`'s far terms at `at` with the blocks below `blocks_below`.
  double far_sum(const std::vector<double>& centroids, int bead, int blocks_below, const double at[3]) const;
  int whole_blocks(int n) const { return n >= n_ ? blocks_ : n / k_; }

  int n_ = 0, k_ = 1, near_ = 0, blocks_ = 0;
  double zero_distance_ = 0.0, row_weights_ = 0.0, longest_link_ = 0.0;
  std::vector<std::int64_t> row_at_;  // each bead's offset into near_target_
  std::vector<double> near_target_;   // signed targets (sign bit: an observed zero), as full rows hold them
  std::vector<double> zero_weight_;   // by separation
  std::vector<Far> far_;              // beads x blocks (near blocks empty)
  std::vector<double> radius2_;       // each block's r^2
  std::vector<double> counted_zero_;  // by bead and block: the zero weight of its counted pairs, until finish
  std::vector<double> inner_sum2_, inner_pairs_;  // by block: its own pairs' squared targets and their number, until finish
};
