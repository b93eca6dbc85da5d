// The visibility fit (-balance fit): each bead's visibility b fitted jointly
// with a chain over free coordinates, to the Poisson likelihood of the raw
// counts of one chromosome, mean lambda b_i b_j d^-k a pair over every pair
// of counted beads (zeros too), the chain's links held at 1. The weights are
// 1 / b. Where the counts fall steeply with distance a bead's marginal is
// ruled by its few nearest contacts, so iterative correction reads the
// chain's shape as visibility; the likelihood separates the two because a
// chain in three dimensions cannot put one bead far from all the others.
// Memory grows with the counted pairs and the beads; each evaluation reads
// every pair of counted beads. It never prints or fails: the run decides.
#pragma once

#include "restraints/contact_data.h"

struct VisibilityFitSettings {
  double exponent = 3.0;  // k: counts fall as d^-k (the count cost's 1 / alpha)
  // Each link a term weight lambda (d - 1)^2: links as stiff as 30 adjacent
  // counts, which the count cost's sparse links also weigh.
  double link_weight = 30.0;
  double nearest = 0.5;  // pairs nearer than this (in links) score as at it
  // Each start fitted first with pairs nearer than this scored as at it: a
  // smoother likelihood, whose optimum the fit then leaves for the one above.
  // A walk of 60 beads in a tight sphere was trapped from one start and two
  // without it (visibilities' log correlation 0.71, 0.83), found with it
  // (above 0.98, as from four starts); on walks and helices of 250 beads it
  // changed Spearman by -0.006 to +0.003.
  double first_nearest = 1.0;
  // At most this many iterations with that floor: on walks and helices of
  // 250 beads 150 and 400 changed Spearman by at most 0.002 from 1,000.
  int first_iterations = 400;
  // Chains fitted from this many random walks, the likeliest kept: on known
  // walks of 250 beads two starts of 400 iterations did as well as one of
  // 800, and 3,000 iterations gained 0.004 of Spearman at four times the time.
  int starts = 1;
  int max_iterations = 1000;
  // A bead seen less than this share of the median visibility is masked (a
  // bin that sequencing hardly sees; log-normal biases of sigma 0.5 put 1e-6
  // of the bins so low).
  double masked_below = 0.1;
};

struct VisibilityFitOutcome {
  int iterations = 0;  // of the likeliest start
  int masked = 0;      // beads without a weight (no count, or seen too little)
};

// The most beads a chromosome fitted: every evaluation reads each pair of
// counted beads (2,048 beads: about 2 million pairs).
inline constexpr int kMostVisibilityFitBeads = 2048;

// Fills `data.weights`, `data.balanced` and `data.balance` ("fit") from the
// raw counts of one chromosome (data.chains empty) of at most
// kMostVisibilityFitBeads beads. Deterministic: the starts come from a
// generator of their own, not the run's.
VisibilityFitOutcome fit_visibility(ContactData& data, const VisibilityFitSettings& settings = {});
