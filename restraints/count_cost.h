// The count cost: a chain scored against the Hi-C counts themselves. Every
// counted pair wants the distance s c^-alpha (s puts the median wish distance
// of adjacent counted pairs at the contact distance), chain neighbours without
// a count want the contact distance, and a pair that both of its beads' counts
// say was observed as zero is pushed out past the wish distance of half the
// smallest count, weighted by how often pairs at its separation are counted.
// Sparse counts of a single chromosome of up to kMostLikelihoodBeads beads
// add the likelihood of the counts as read (count_likelihood.h).
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#include "base/kernels/count_rows.h"
#include "base/option_table.h"
#include "lattice/double_list.h"
#include "restraints/chain_cost.h"
#include "restraints/confinement.h"
#include "restraints/count_blocks.h"
#include "restraints/contact_data.h"
#include "restraints/count_likelihood.h"
#include "restraints/count_windows.h"
#include "restraints/observed_zeros.h"

struct CountCostSettings {
  double alpha = option_default::alpha;  // exponent of the wish distance (-alpha)
  double w0 = option_default::w0;  // weight of the observed zeros (-w0)
  double link = option_default::delta0;  // contact distance L: median adjacent wish distance, lattice units (-delta0)
  bool observed_zeros = true;  // false: counted pairs and chain links only (a sparse fine chain)
  // Sparse counts with more observed zeros than this per counted pair, and
  // more than zero_row_pairs of them, find their zeros near a move instead
  // of keeping them in the rows (2^20 pairs: 56 MB of rows).
  double zero_rows_per_count = 4.0;
  double zero_row_pairs = 1048576.0;
  // Radius of the confining sphere (lattice units); 0: a genome of several
  // chromosomes takes a compact chain's, a single chromosome none.
  double nucleus = 0.0;
  // Rows with a term for every other bead keep only each term's signed
  // target (8 bytes a term instead of 28); false: every row lists its terms.
  bool full_rows = true;
  // Sparse counts of a single chromosome of up to kMostLikelihoodBeads beads
  // add their likelihood to the windowed terms (false: the windows alone).
  bool likelihood = true;
  // A chain of at least this many beads of dense counts whose rows would all
  // be full keeps its far pairs through blocks of block_beads beads, the
  // pairs of beads within near_blocks blocks of each other exact
  // (count_blocks.h). Known walks of 2,500 and 5,000 beads, every pair
  // counted, fit about as closely (Spearman 0.9990 and 0.9987 against 0.9995
  // and 0.9993) in 0.59 and 0.49 x the time; no chain of the sample, nor of
  // yeast at 10 kb, keeps full rows this long (the sample's fine chains have
  // no zeros, its 500 kb chain 499 beads).
  int least_block_beads = 2048;
  int block_beads = 32;
  int near_blocks = 2;
};

class CountCost final : public ChainCost {
 public:
  // The terms of a chain of `contacts.bead_count` beads, from its balanced
  // counts where it has them; pairs whose count is 0 count as uncounted, and
  // a masked bead (contacts.masked) has no count terms, its chain links only.
  CountCost(const ContactData& contacts, const CountCostSettings& settings);

  // Sum over bead pairs i < j of beads 0..n-1, row by row.
  double total(const Double_list& chain, int n) const override;
  // The change of the total when bead `index` moves to (x, y, z): the terms
  // of that bead's row only.
  double change(const Double_list& chain, int n, int index, double x, double y, double z) const override;
  // A trial of the whole chain compares the kept total with the kept total
  // plus the change. Where most rows are full, the change reads the moved
  // bead's row at its new place only (a full row its places from columns
  // kept per model): its sum at the old place is kept per bead (KeptTotal's row
  // sums), and a kept move adds the change of each of its pairs to the
  // other bead's sum. The total (and the sums) are recounted in full when
  // the chain changed outside the trials and every kRecountTrials x n trials.
  MoveScore score(const Double_list& chain, int n, int index, double x, double y, double z,
                  KeptTotal& kept) const override;
  void keep(const Double_list& chain, double current, KeptTotal& kept) const override;
  double kept_cost(const Double_list& chain, int n, int index, KeptTotal& kept) const override;
  MoveScore score_known(const Double_list& chain, int n, int index, double x, double y, double z, KeptTotal& kept,
                        double change) const override;
  static constexpr long kRecountTrials = 8;
  // A move onto another bead's point: no two beads share a lattice point.
  bool forbids(const Double_list& chain, int n, int index, double x, double y, double z) const override {
    return occupied(chain, n, index, x, y, z);
  }
  // The bead's row: on a long chain of short rows its start and its four
  // arrays would otherwise be read from far memory by every trial, the start
  // fetched a trial ahead, the arrays while the move is drawn.
  void fetch_ahead(int index) const override {
    if (index >= 0 && index < n_) __builtin_prefetch(rows_.start.data() + index);
  }
  void fetch(int index) const override {
    if (index < 0 || index >= n_ || links_only(index)) return;
    const std::size_t at = static_cast<std::size_t>(rows_.start[static_cast<std::size_t>(index)]);
    if (at >= rows_.other.size()) return;
    __builtin_prefetch(rows_.other.data() + at);
    __builtin_prefetch(rows_.target.data() + at);
    __builtin_prefetch(rows_.weight.data() + at);
    __builtin_prefetch(rows_.cap.data() + at);
  }

  // The wish distance of a count.
  double wish(double count) const;
  double scale() const { return scale_; }                       // s
  double zero_distance() const { return zero_distance_; }       // t0
  double longest_link_wish() const { return longest_link_wish_; }  // longest wish of chain neighbours
  // A typical sum of term weights over one bead's row: the cost scale of a
  // one-step move near the optimum.
  double row_weight() const { return row_weight_; }
  // The same over the counted pairs and chain links alone (no observed
  // zeros): the scale of a move's change where few zeros are near it.
  double pair_row_weight() const { return pair_row_weight_; }
  int bead_count() const { return n_; }
  // Whether the counts were sparse (fewer than half the pairs of counted
  // beads counted): then each pair takes the mean count of a window of pairs
  // around it (count_windows.h), every observed zero weighs alike and the
  // chain links weigh kStiffLinkWeight.
  bool sparse() const { return sparse_; }
  // The confining sphere (empty for a single chromosome without -nucleus).
  const Confinement& confinement() const { return confinement_; }
  // Whether the observed zeros are found near a move (else kept in the rows).
  bool zeros_found_near() const { return zeros_near_; }
  // How many beads keep a full row (a term with every other bead).
  int full_row_count() const { return full_rows_; }
  // Whether the chain's far pairs are scored through blocks (count_blocks.h):
  // a chain of at least kLeastBlockBeads beads whose rows would all be full.
  bool far_in_blocks() const { return blocked_; }
  const CountBlocks& blocks() const { return blocks_; }

  // Whether the counts' likelihood is added (sparse counts of one short chromosome).
  bool likelihood() const { return !likelihood_.empty(); }
  // Whether the likelihood's push is read beside the listed rows: each
  // listed row of a bead taking part in it holds every other such bead.
  bool push_in_rows() const { return push_in_rows_; }

  // The most beads of a chain whose sparse counts add their likelihood:
  // every move reads every counted bead (1,000 beads folded in levels: 0.9 s
  // instead of 0.2 s; added to the summed level alone it did no better than
  // none).
  static constexpr int kMostLikelihoodBeads = 1024;
  // The likelihood's weight in units of L^2 (a term (d - L)^2 a link): on
  // known chains 3, 5 and 10 gave about the same recovery, 1 and 30 less.
  static constexpr double kLikelihoodWeight = 5.0;
  // Pairs closer than this many L score as at it: the push of near beads
  // stays finite where the chain passes itself.
  static constexpr double kLikelihoodNearest = 1.25;
  // The least share of counted pairs of dense counts.
  static constexpr double kDenseShare = 0.5;
  // The largest weight of a sparse observed zero, in units of w0.
  static constexpr double kMostZeroWeight = 10.0;
  // The weight of a chain link of sparse counts, or of a masked bead (a
  // counted pair weighs 1).
  static constexpr double kStiffLinkWeight = 30.0;
  // Whether a bead of 0..n-1 other than `index` lies at (x, y, z).
  static bool occupied(const Double_list& chain, int n, int index, double x, double y, double z);

 private:
  struct Rows {
    std::vector<std::int64_t> start;  // n + 1 offsets into the arrays below
    std::vector<int> other;
    std::vector<double> target, weight, cap;  // term: weight * min(d - target, cap)^2
  };
  // The full rows: each bead's offset into `target` (-1: its row is listed),
  // n - 1 signed targets a row (see CountFullRow), the weights of one-sided
  // terms by separation.
  struct FullRows {
    std::vector<std::int64_t> at;
    std::vector<double> target;
    std::vector<double> zero_weight, reversed_zero_weight;
  };
  static void sort_row(Rows& rows, std::size_t begin);
  using Counted = WindowedCount;
  // The counts to window when the terms follow windowed counts (sparse and
  // `spread_sparse`; else none, and `as_read` set: the terms follow the
  // contacts' own pairs), and the share of counted pairs among the pairs of
  // counted beads (as read).
  static std::vector<Counted> counted_pairs(const ContactData& contacts, int n, bool spread_sparse, double& share,
                                            bool& as_read);
  // The windowed counts of `counts` (counted_pairs' result) one bead's row at
  // a time, each count spread within its own chromosomes and over beads not masked.
  static void windowed_rows(const ContactData& contacts, const std::vector<Counted>& counts, int n, double alpha,
                            const std::function<void(const std::vector<Counted>&)>& visit);
  // The part of link `link` (beads link, link + 1 at a and b) beyond its
  // weight of 1 in the rows, and its change when bead `index` moves.
  double link_term(int link, const node& a, const node& b) const;
  double link_change(const Double_list& chain, int n, int index, double x, double y, double z) const;
  static constexpr double kNoLink = std::numeric_limits<double>::quiet_NaN();  // beads of two chains
  // The first entry of `bead`'s listed row whose other bead is `other` or later.
  std::size_t first_at_or_after(int bead, int other) const;
  // Bead `bead`'s full row (target null where its row is listed).
  CountFullRow full_row(int bead) const;
  // The likelihood of the counts as read (s from the adjacent pairs' mean count).
  void add_likelihood(const ContactData& contacts);
  // The terms of bead `bead`'s whole row at `at`, in its entries' order, and their sum.
  // A full row reads the places from `columns` (KeptTotal::columns), a listed one from `places`.
  double row_terms(const BeadPlaces& places, const std::vector<double>& columns, int bead, const double at[3],
                   double* terms) const;
  // A trial's scores where the far pairs go through blocks.
  MoveScore block_score(const Double_list& chain, int index, double x, double y, double z, KeptTotal& kept) const;
  // Every bead's row sum and the total, afresh.
  void recount(const Double_list& chain, KeptTotal& kept) const;
  // score()'s keeping before a trial's change: the kept total (listed rows)
  // or the row sums and total (mostly full rows) recounted when due, the
  // trial counted.
  void keep_listed_up(const Double_list& chain, int n, KeptTotal& kept) const;
  void keep_full_up(const Double_list& chain, int n, KeptTotal& kept) const;
  // The change of the rows' entries of a kept move of bead `bead`, each
  // added to its other bead's row sum.
  void add_to_other_rows(int bead, const double* now, const double* was, std::vector<double>& sums) const;
  // The change of the terms outside the rows (zeros found near, the sphere, stiff links, the likelihood).
  double outside_rows_change(const Double_list& chain, int n, int index, double x, double y, double z) const;
  // The same without the likelihood.
  double besides_likelihood_change(const Double_list& chain, int n, int index, double x, double y, double z) const;
  // Whether each listed row of a bead taking part in the likelihood holds every other such bead.
  bool rows_hold_likelihood_beads() const;
  // Whether bead `index`'s row holds its chain links alone (most beads of a
  // fine chain): a move then reads its neighbours, not its row.
  bool links_only(int index) const { return links_only_[static_cast<std::size_t>(index)] != 0; }
  void find_links_only();
  // The row's change of such a bead moved to `to`, with count_row_change's bits.
  double links_change(const BeadPlaces& beads, int index, const double to[3]) const;
  static constexpr double kTwoSidedCap = std::numeric_limits<double>::infinity();  // a two-sided term's cap

  CountCostSettings s_;
  int n_;
  bool sparse_ = false, zeros_near_ = false, push_in_rows_ = false, blocked_ = false;
  int full_rows_ = 0;
  std::size_t longest_row_ = 0;  // entries of the longest row
  std::vector<char> links_only_;  // by bead: 1 where its row holds its chain links alone
  // With the push beside listed rows: 1 where an entry's other bead takes
  // part in the likelihood, else 0 (8 bytes an entry, read with the row).
  std::vector<double> counted_entries_;
  double scale_ = 1.0, zero_distance_ = 0.0, longest_link_wish_ = 0.0, row_weight_ = 1.0, pair_row_weight_ = 1.0;
  Rows rows_;
  FullRows full_;
  CountBlocks blocks_;  // far pairs through blocks (blocked_): every term of the chain, no rows
  CountLikelihood likelihood_;  // sparse counts of one short chromosome: their likelihood
  ObservedZeros zeros_;  // sparse counts: the observed zeros, found near a bead (else in the rows)
  // Each link's wish (kNoLink between two chains) and the weight it adds to
  // the rows' 1 (empty when no link adds any).
  std::vector<double> link_target_, link_extra_;
  Confinement confinement_;  // a genome's sphere, about the middle point of its lattice (5 x its beads a side)
};
