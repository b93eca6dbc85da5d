// Several models of one run (-models K, -threads T): model k grows from seed
// s + k - 1 on restraints built once and shared, T models at a time, each
// on its own thread; every model's lines are kept and printed in model order
// under a heading of their own, and with K > 1 the models are summarised.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/reporter.h"
#include "refinement/bead_genome.h"
#include "refinement/ensemble_rmsd.h"
#include "refinement/html_page.h"
#include "restraints/restraints.h"
#include "run/model_outputs.h"
#include "run/settings.h"

// What a model's work is handed: its number (from 1), its seed, its own
// files (see model_outputs), its restraints (the work moves them into its
// model, whose hold on the coarse ones then ends with the model or its
// release_coarse_restraints), and the reporter its lines go to.
struct ModelJob {
  int number;
  std::uint64_t seed;
  const ModelOutputs& outputs;
  ModelRestraints restraints;
  Reporter& reporter;
  bool keep_coordinates;  // whether the ensemble needs the final chain's coordinates
};

// A plan's work for one model: build, run the stages, write its files,
// report, and return the final chain's coordinates when the job keeps them.
using ModelWork = std::function<Coordinates(ModelJob&)>;

// The seed of model k: with -seed s, the seed a single run of -seed s+k-1
// has (s + k - 1 wrapped to a 32-bit integer, as the scan reads the word);
// otherwise the time-of-day seed plus k - 1.
std::uint64_t model_seed(const Settings& settings, std::uint64_t time_seed, int k);

// The models that run at once: -threads (0: one per core), at most -models.
int running_models(const Settings& settings);
// The threads each running model may share out among its own work (a
// genome's first folds): -threads (0: one per core) over the models that
// run at once, at least 1.
int threads_per_model(const Settings& settings);

// Runs `work` for every model on `restraints`, the run's lines going to
// `reporter`. With one model it runs here, reporting as it goes, its
// structure file -o. With K > 1 the structure file of model k is
// model_file_path(-o, k); the blocks of lines come out in model order
// whatever order the models end in, and the models' final coordinates are
// returned (none with one model). A model's failure is the run's: the lines
// of the models before it and its own are printed, models not yet begun are
// not begun, and its failure travels up. A thread the system cannot start
// ends the run too (its error travels up) once the models already begun
// have ended.
std::vector<Coordinates> run_models(const Settings& settings, ModelRestraints restraints, Reporter& reporter,
                                    const ModelWork& work);

// With K > 1 models: writes -pdb, -cif and -html with every model (in
// model order; the page's contacts, records and command line from `page`),
// then the summary file ensemble_summary_path(-o), and reports the summary
// line. Nothing with one model.
void finish_ensemble(const Settings& settings, std::vector<Coordinates> models, const BeadGenome& genome,
                     Reporter& reporter, PageContents page = {});

// A seed as the run's lines write it, as -seed takes it back.
std::string seed_text(std::uint64_t seed, const Settings& settings);
