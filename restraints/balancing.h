// Balanced counts: the -balance choices (raw counts, a per-bin vector the
// file stores, or iterative correction computed here) and iterative
// correction itself, on the contacts of one chromosome as read. A balanced
// count is c w_a w_b; a bead without a weight (NaN) is masked and keeps its
// chain links only. It never prints or fails: the run decides what to say.
#pragma once

#include <string>

#include "restraints/contact_data.h"

// A -balance value. `stored` names the per-bin vector the reader balances by
// at the file's bins (ReadingRequest::stored_balance); empty for the values
// computed from the counts. A reader of another format plugs its own vectors
// in as more values (a normalization vector n gives the weights 1 / n).
struct BalanceMethod {
  const char* word;
  const char* stored;
};
inline constexpr BalanceMethod kBalanceMethods[] = {
    {"none", ""},          // the raw counts
    {"weights", "weight"},  // a cooler file's weight column
    {"ice", ""},           // iterative correction of the contacts read
    {"fit", ""},           // each bead's visibility fitted with a chain (visibility_fit.h)
    // A .hic file's normalization vectors (hic_reader.h).
    {"KR", "hic:KR"},
    {"VC", "hic:VC"},
    {"VC_SQRT", "hic:VC_SQRT"},
    {"SCALE", "hic:SCALE"},
};

// The method of a -balance value; null for a value that is none of them.
const BalanceMethod* balance_method(const std::string& word);
// The values, as a message lists them ("none, weights or ice").
std::string balance_words();

// Iterative correction's filters and stopping rule.
struct IceSettings {
  int ignored_diagonals = 2;  // the main diagonal and the first off-diagonal take no part
  int min_nonzero = 10;       // a bin with fewer nonzero pixels (of those taking part) is masked
  double mad_max = 5.0;       // a bin whose log marginal lies more MADs below the median is masked
  double tolerance = 1e-5;    // stop once the variance of the nonzero marginals is below this
  int max_rounds = 200;
  // Gives up before iterating when the filters mask more than this share of
  // the beads (a caller that would not use such weights); 1: never.
  double max_masked_share = 1.0;
};

struct IceOutcome {
  int rounds = 0;
  bool converged = false;
  bool gave_up = false;  // the filters masked more than max_masked_share: `data` is left as it was
  int masked = 0;        // beads without a weight
};

// Fills `data.weights`, `data.balanced` and `data.balance` ("ice") from the
// raw counts (unless it gives up). The weights put the mean nonzero marginal at 1.
IceOutcome ice_balance(ContactData& data, const IceSettings& settings = {});

// The beads of `data` without a weight (0 when it is not balanced).
int masked_beads(const ContactData& data);

// Balances `data` by the weights already set (by the reader, or by
// ice_balance): each pair's balanced count c w_a w_b, 0 where a bead is masked.
void apply_weights(ContactData& data);
