// A genome's first fold: its chromosomes folded at a resolution coarser than
// the coarse chains' (a few hundred beads, where a fold is cheap), several
// times from fresh walks, and the fold of the least count cost expanded into
// the model's coarse chains. Sparse counts (a single cell) leave a fold grown
// at 1 Mb as a walk loose: two models of one cell placed their chromosomes
// differently; started from the best of several coarser folds they agree.
#pragma once

#include "refinement/cooling.h"
#include "restraints/contact_data.h"

class Simulation;

// The least beads per chromosome, on average, of a first fold: a shorter
// chain shapes nothing (a genome of small chromosomes, yeast's at 4 Mb)
// and grows as a walk at 1 Mb as before.
inline constexpr int kFirstFoldBeadsPerChromosome = 8;
// Whether a genome's counts at the coarser resolution make a first fold.
bool folds_first(const ContactData& first);
// Folds per model, the best one kept.
inline constexpr int kFirstFoldTries = 32;
// Trials per bead of each level of a fold.
inline constexpr int kFirstFoldTrialsPerBead = 100;

// Whether fold `index` of total `total` is kept before fold `other_index` of
// `other_total` in the choice one thread scanning the folds in order makes,
// keeping a fold of a smaller total than the one kept: the first fold when
// its total is not a number, else the first of the least total.
bool fold_kept_before(double total, int index, double other_total, int other_index);

// Makes `model.state.chain` from `model.first` (released): each fold a model
// of its own over those counts, seeded by one draw of `model`'s, grows its
// chains and cools them by `plan` from `temperature`, its moves' links at
// most `link_limit`; the fold of the least total is expanded
// (genome_expansion.h). Its models say nothing. A stop request ends the
// folds after the current one, whose cooling it ends. With `threads` above 1
// the folds are shared out among that many threads (the caller's one of
// them; fewer where the system starts fewer), each fold seeded and chosen
// as one thread would (fold_kept_before): the same chains.
void first_fold(Simulation& model, const CoolingPlan& plan, double temperature, double link_limit, int threads = 1);
