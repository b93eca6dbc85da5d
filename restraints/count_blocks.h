// The count cost's terms of a long chain with every row full, held in two
// parts: each bead's near partners exact (the beads of its own block of k
// consecutive beads and of the m blocks on either side), and the pairs of
// blocks further apart summed block pair by block pair. The bead pairs of
// far blocks A and B are scored at
//   D = sqrt(|c_A - c_B|^2 + r_A^2 + r_B^2),
// c a block's centroid and r^2 its mean squared radius as its own pairs'
// targets put it (the data's radius, not the chain's: a block's own shape
// feels no far term): the root mean square distance of the bead pairs of
// two such blocks. So a block pair's terms add to
//   P (D - mean t)^2 + sum (t - mean t)^2 + Z min(D - t0, 0)^2
// (P its counted pairs, t their targets, Z its zeros' weight), and a trial
// reads about (2m + 1) k near terms and two terms a block; memory is
// n (2m + 1) k near terms and (n / k)^2 block pairs.
// Bound: every bead within R_A of c_A and R_B of c_B puts each far pair's
// distance within e = R_A + R_B + sqrt(r_A^2 + r_B^2) of D, so a block
// pair's terms differ from the pair-by-pair sum by at most
// e (2 sum w |D - t| + e sum w) over its pairs (w a term's weight, t its
// target; t0 for a zero).
// It holds no per-model state: the blocks' coordinate sums are the caller's.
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
  // Ends the adding: the block pairs lose the zeros of their counted pairs,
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
  // Bytes of a block pair's terms.
  static constexpr std::size_t kFarBytes = 6 * sizeof(double);

  // Bytes the terms hold.
  std::size_t bytes() const;

  // Each block's coordinate sums over beads 0..n-1 of the chain: x, y, z of
  // block b at kSums b (a kept move adds its step to its block's).
  static constexpr std::size_t kSums = 3;
  std::vector<double> block_sums(const BeadPlaces& places, int n) const;
  // The cost of beads 0..n-1 (beads n.. absent: their terms and every block
  // not wholly below n left out).
  double total(const BeadPlaces& places, int n) const;
  // The change of the total when bead `index` moves from `from` to `to`,
  // the blocks' sums as block_sums(places, n) gives them.
  double change(const BeadPlaces& places, int n, const std::vector<double>& sums, int index, const double from[3],
                const double to[3]) const;
  // The parts of a change of the whole chain's total, for sums kept by the
  // caller: the near terms' change; block `block`'s centroid were one of its
  // beads to step by `step` (0: where it is); and its far terms with every
  // far block b, to terms[b] (0 for itself and its near blocks), and their sum.
  double near_change(const BeadPlaces& places, int index, const double from[3], const double to[3]) const;
  void centre(const std::vector<double>& sums, int block, const double step[3], double at[3]) const;
  double far_terms(const std::vector<double>& sums, int block, const double at[3], double* terms) const;

 private:
  // A far block pair's terms: P, the mean target, the targets' squared
  // deviations from it (while adding: the sum of the targets and of their
  // squares), Z; and r_A^2 + r_B^2.
  struct Far {
    double pairs = 0.0, mean = 0.0, spread = 0.0, zero = 0.0, radii = 0.0;
  };
  // The terms at squared centroid distance `centres2`.
  double far_term(const Far& f, double centres2) const;
  // Bead i's near row: beads [near_begin(i), near_end(i)) but itself, in order.
  int near_begin(int bead) const;
  int near_end(int bead) const;
  // The near terms of bead `bead` at `at` against beads [begin, end), skipping itself.
  double near_sum(const BeadPlaces& places, int bead, int begin, int end, const double at[3]) const;
  double* near_entry(int bead, int other);
  Far& far(int a, int b) { return far_[static_cast<std::size_t>(a) * blocks_ + b]; }
  // Block `block`'s far terms with the blocks below `blocks_below`, its
  // centroid at `centre`, the others' from `sums`.
  double far_row(const std::vector<double>& sums, int block, int blocks_below, const double centre[3]) const;
  int whole_blocks(int n) const { return n >= n_ ? blocks_ : n / k_; }

  int n_ = 0, k_ = 1, near_ = 0, blocks_ = 0;
  double zero_distance_ = 0.0, row_weights_ = 0.0, longest_link_ = 0.0;
  std::vector<std::int64_t> row_at_;  // each bead's offset into near_target_
  std::vector<double> near_target_;   // signed targets (sign bit: an observed zero), as full rows hold them
  std::vector<double> zero_weight_;   // by separation
  std::vector<Far> far_;              // blocks x blocks, both orders (near block pairs empty)
  std::vector<double> counted_zero_;  // by block pair: the zero weight of its counted pairs, until finish
  std::vector<double> inner_sum2_, inner_pairs_;  // by block: its own pairs' squared targets and their number, until finish
};
