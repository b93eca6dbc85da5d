// The likelihood of sparse counts: each pair of counted beads is taken as
// seen a Poisson number of times, with mean (s / d)^k at the distance d
// (k = 1 / alpha), and the chain is scored by the negative log-likelihood of
// the counts, w [(s / d)^k + c k log(d / s)] a pair, added to the windowed
// terms of the count cost. A count c is likeliest
// at its wish distance s c^(-1/k); a pair seen zero times pushes its beads
// apart with a force that fades as d^(-k-1) but never ends, so the zeros of
// far pairs size the chain as a whole, where a window of neighbouring counts
// would only say "far". Annealed alone on the lattice it leaves the fold
// far from its optimum (single-bead moves barely shift the chain as a
// whole under forces that fade as 1 / d); beside the windows' springs it
// sizes what they fold. Memory: each bead's counted pairs, one flag a bead.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "base/kernels/count_rows.h"
#include "lattice/double_list.h"
#include "restraints/count_windows.h"

class CountLikelihood {
 public:
  CountLikelihood() = default;
  // The counted pairs `pairs` (a < b, count > 0, each pair once) of beads
  // 0..n-1; only the beads flagged in `counted` take part. `scale` is s
  // (lattice units), `exponent` k and `weight` w; pairs nearer than
  // `nearest` score as at `nearest`.
  CountLikelihood(int n, const std::vector<WindowedCount>& pairs, std::vector<char> counted, double scale,
                  double exponent, double weight, double nearest);

  bool empty() const { return counted_.empty(); }
  // The sum over the pairs i < j of beads 0..n-1.
  double total(const Double_list& chain, int n) const;
  // The change of that sum when bead `index` moves to (x, y, z).
  double change(const Double_list& chain, int n, int index, double x, double y, double z) const;
  // Its pulls alone: the change of the terms log(d^2) of the counted pairs.
  double pull_change(const Double_list& chain, int n, int index, double x, double y, double z) const;
  // Whether bead `index` takes part (0 <= index < n).
  bool counts(int index) const {
    return index >= 0 && static_cast<std::size_t>(index) < counted_.size() && counted_[static_cast<std::size_t>(index)];
  }
  // The push as a row's kernel reads it beside the row (k = 3 only): the
  // change of the pushes on a bead from the other beads of its row, those
  // taking part; with pull_change, change() where the row holds every other
  // bead taking part.
  bool cubic() const { return cubic_; }
  CountRowPush row_push() const {
    return CountRowPush{counted_column_.data(), weight_ * scale2_ * std::sqrt(scale2_), nearest_, nearest2_};
  }
  // The sum over the counted pairs of each term's curvature at its wish
  // distance, halved: what the pairs weigh as terms w' (d - d*)^2.
  double curvature_weight() const { return curvature_weight_; }

 private:
  double push(double d2) const;  // w (s / d)^k at d^2
  // log(v): from a table where v is a whole number from 1 below kLogTable
  // (squared distances on the lattice), else std::log.
  static constexpr std::size_t kLogTable = std::size_t{1} << 15;
  double log_of(double v) const {
    if (v >= 1.0 && v < static_cast<double>(kLogTable)) {
      const auto whole = static_cast<std::size_t>(v);
      if (static_cast<double>(whole) == v) return log_table_[whole];
    }
    return std::log(v);
  }
  // `sum` plus the change of the pulls of bead `index` (counted, below `beads`).
  double add_pulls(const Double_list& chain, int beads, int index, double x, double y, double z, double sum) const;
  std::vector<std::int64_t> start_;  // n + 1 offsets of each bead's counted pairs (either bead)
  std::vector<int> other_;
  std::vector<double> pull_;  // w c k / 2 of each counted pair: its term's log(d^2) factor
  std::vector<char> counted_;
  std::vector<int> counted_beads_;  // the flagged beads, ascending
  const double* log_table_ = nullptr;  // log(k), k < kLogTable (index 0 unused), shared by every likelihood
  std::vector<double> counted_column_;  // 1 for a flagged bead, 0 for the others
  double scale2_ = 1.0, half_exponent_ = 1.5, weight_ = 1.0, nearest_ = 1.0, nearest2_ = 1.0, curvature_weight_ = 0.0;
  bool cubic_ = true;  // k = 3: (s / d)^3 without pow
};
