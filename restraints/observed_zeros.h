// The observed zeros of sparse counts, found through the chain's spatial
// index instead of being kept pair by pair: each pushes its two beads apart
// with w max(0, t0 - d)^2, which is zero beyond the reach t0, so only the
// beads within t0 of a bead hold its terms. Memory: one flag and one entry
// of the flagged beads' list per bead. The sums here run over every pair of
// flagged beads; the rows of the cost take the same term back for each pair
// that is no zero (counted, or a link). A sum reads the beads near its bead
// through the index, or every flagged bead in order where the index would
// visit more than a fifth as many (a compact genome: most are within t0).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "lattice/double_list.h"

class ObservedZeros {
 public:
  ObservedZeros() = default;
  // Terms of weight `weight` and reach `reach` between every two beads whose
  // flag in `counted` is set.
  ObservedZeros(double reach, double weight, std::vector<char> counted);

  bool empty() const { return counted_.empty(); }
  // The sum over the zero pairs i < j of beads 0..n-1.
  double total(const Double_list& chain, int n) const;
  // The change of that sum when bead `index` moves to (x, y, z).
  double change(const Double_list& chain, int n, int index, double x, double y, double z) const;
  double reach() const { return reach_; }
  double weight() const { return weight_; }

 private:
  double term(double d2) const;
  // The number of flagged beads below bead n.
  std::size_t flagged_below(int n) const;
  // Whether `flagged` beads read in order cost less than those the index
  // visits within the reach of the box lo..hi.
  bool read_in_order(const Double_list& chain, std::size_t flagged, const double lo[3], const double hi[3]) const;
  double reach_ = 0.0, reach2_ = 0.0, weight_ = 0.0;
  std::vector<char> counted_;
  std::vector<int> flagged_;  // the flagged beads, in order
};
