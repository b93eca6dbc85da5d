// What a run reads before its models: the contacts at the resolutions its
// plan needs, checked, with the coarse chain's contact matrix, the lines
// that open the run and the genome of its beads. A one-stage run reads at
// -res; a two-stage run reads at 500 kb and at -res in one pass. Every
// output is checked here too, before any work.
#pragma once

#include <string>

#include "base/reporter.h"
#include "refinement/bead_genome.h"
#include "restraints/contact_data.h"
#include "restraints/matrix.h"
#include "run/run_plan.h"
#include "run/settings.h"

// Resolution of the coarse chain of a two-stage run, and the finest resolution
// that is still built in one stage (Mb).
inline constexpr double kCoarseResolution = 0.5;
// Resolution of a genome's coarse chains (Mb): a genome below it is folded
// there first and expanded (its sparse counts at 100 kb relax too slowly by
// single-bead moves from a random walk).
inline constexpr double kGenomeCoarseResolution = 1.0;
// Resolution of a genome's first fold (Mb), below the coarse chains': they
// are expanded from it rather than grown as a walk (refinement/first_fold.h).
inline constexpr double kGenomeFirstResolution = 4.0;

// The most beads a one-stage run below 0.5 Mb (-stages 1) folds: its dense
// contact and delta matrices take 16 x N^2 bytes (1.6 GB at this limit) and
// the delta matrix's work grows as fast.
inline constexpr int kOneStageBeadLimit = 10000;

struct RunInputs {
  RunShape shape;
  Matrix contacts;              // the coarse chain's 0/1 contact matrix (empty where nothing reads it: a count run without -deltafile 1)
  ContactData fine{0, {}};      // the fine chain's contacts (a two-stage run)
  ContactData coarse_counts{0, {}};  // the coarse chain's counts, kept with its restraints (count cost, report)
  ContactData first_counts{0, {}};   // a genome's counts at kGenomeFirstResolution, folded first (a two-stage genome run)
  // The contacts a report of the coarse chain reads once the coarse
  // restraints are freed (a two-stage run with -report).
  ContactData reported{0, {}};
  BeadGenome genome;
  GenomeChains coarse_chains;   // a genome's coarse chromosomes (a two-stage genome run)
  std::string target_line;      // "Target resolution: ..."
  std::string generating_line;  // the line after the delta matrix
};

// Reads and checks the run's inputs (ends the run with its message on the
// first fault); a count run's balancing says its line to `reporter`.
RunInputs read_run_inputs(const Settings& settings, Reporter& reporter);
