// The two run pipelines and the steps they share. Each pipeline returns the
// exit status of a complete run; a failure travels up as a Failure.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/reporter.h"
#include "lattice/double_list.h"
#include "refinement/ensemble_rmsd.h"
#include "refinement/cooling.h"
#include "refinement/quality_report.h"
#include "restraints/contacts_reader.h"
#include "restraints/matrix.h"
#include "restraints/restraints.h"
#include "run/settings.h"

class Simulation;

// Resolution of the coarse chain of a two-stage run, and the finest resolution
// that is still built in one stage (Mb).
inline constexpr double kCoarseResolution = 0.5;

// Runs for -res of 0.5 or more, or any -res with -stages 1: the structure is
// built at -res directly (written in the fine-structure layout below 0.5 Mb).
// Every message of the run goes through `reporter`.
int run_single_stage(const Settings& settings, Reporter& reporter = stdout_reporter());

// Runs for -res below 0.5: built at 500 kb, expanded, fine-tuned.
int run_two_stage(const Settings& settings, Reporter& reporter = stdout_reporter());

// The restraints of a run, built from its matrices and fine contacts.
std::shared_ptr<Restraints> build_restraints(const Settings& settings, Matrix contacts, Matrix delta,
                                             int fine_bead_count, ContactData fine_contacts,
                                             ContactData coarse_contacts = ContactData{0, {}});

// The steps both runs share once the restraints are built: the model (from
// `seed`), the initial chain (retried until it succeeds) and the cooling.
// With -counts 1 the cooling scores the count cost (see count_annealing.h).
// The cooling's levels go to `cooling` when it is given.
std::unique_ptr<Simulation> build_and_anneal(const Settings& settings, std::shared_ptr<Restraints> restraints,
                                             std::uint64_t seed, Reporter& reporter,
                                             CoolingCounters* cooling = nullptr);

// The coordinates of `chain`'s first `count` beads, for the ensemble summary.
Coordinates chain_coordinates(const Double_list& chain, int count);

// Ends the run when -report names a file that cannot be written (checked
// before the work, so that a run never ends without its report).
void require_report_writable(const Settings& settings);

// Writes the quality report of `chain` against `contacts` to -report's file
// and names it on one line (unless `announce` is false: a stopped run's one
// line names its structure file), when -report is given.
void write_quality_report(const Settings& settings, const Double_list& chain, const ContactData& contacts,
                          const RunRecord& run, Reporter& reporter, bool announce = true);

// Ends the run when the contacts give a single bead: there is nothing to fold.
void require_several_beads(const ContactData& data, double resolution, const Settings& settings);

// Ends the run when the chromosome chosen from a pairs or cooler file has no
// line or pixel joining two different bins at `resolution`: its chain would
// follow no contact. A plain contacts file (no chromosome) is folded as ever.
void require_contacts(const ContactData& data, double resolution, const Settings& settings);

// The most beads a one-stage run below 0.5 Mb (-stages 1) folds: its dense
// contact and delta matrices take 16 x N^2 bytes (1.6 GB at this limit) and
// the delta matrix's work grows as fast.
inline constexpr int kOneStageBeadLimit = 10000;

// The line and the status of a run that a stop request ended during `stage`
// ("the cooling", ...) once its structure has been written to `path`: the
// status is 128 + the signal's number (130 for SIGINT, 143 for SIGTERM).
int report_stop(Reporter& reporter, const std::string& stage, const std::string& path);
