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
#include "run/settings.h"

// What a model's work is handed: its number (from 1), its seed, its own
// settings (those of the run, with its own structure file and bead table;
// see model_outputs), and the reporter its lines go to.
struct ModelJob {
  int number;
  std::uint64_t seed;
  const Settings& settings;
  Reporter& reporter;
  bool keep_coordinates;  // whether the ensemble needs the final chain's coordinates
};

// A pipeline's work for one model: build, anneal, write its files, report,
// and return the final chain's coordinates when the job keeps them.
using ModelWork = std::function<Coordinates(const ModelJob&)>;

// The seed of model k: with -seed s, the seed a single run of -seed s+k-1
// has (s + k - 1 wrapped to a 32-bit integer, as the scan reads the word);
// otherwise the time-of-day seed plus k - 1.
std::uint64_t model_seed(const Settings& settings, std::uint64_t time_seed, int k);

// The models that run at once: -threads (0: one per core), at most -models.
int running_models(const Settings& settings);

// The settings of model k's own files. With one model, the run's. With
// K > 1: -o, -table and -report numbered (model_file_path), no -pdb and
// -cif (the ensemble writes those once, with every model).
Settings model_outputs(const Settings& settings, int k);

// Fails before any work when a file of the run cannot be written: the
// -pdb, -cif, -table and -html files (check_extra_outputs), every model's table.
void check_model_outputs(const Settings& settings, std::int64_t bead_count);

// Runs `work` for every model, the run's lines going to `reporter`. With one
// model it runs here, reporting as it goes, its structure file -o. With K > 1 the structure file of model k is
// model_file_path(-o, k); the blocks of lines come out in model order
// whatever order the models end in, and the models' final coordinates are
// returned (none with one model). A model's failure is the run's: the lines
// of the models before it and its own are printed, models not yet begun are
// not begun, and its failure travels up.
std::vector<Coordinates> run_models(const Settings& settings, Reporter& reporter, const ModelWork& work);

// With K > 1 models: writes -pdb, -cif and -html with every model (in
// model order; the page's contacts, records and command line from `page`),
// then the summary file ensemble_summary_path(-o), and reports the summary
// line. Nothing with one model.
void finish_ensemble(const Settings& settings, std::vector<Coordinates> models, const BeadGenome& genome,
                     Reporter& reporter, PageContents page = {});

// A seed as the run's lines write it, as -seed takes it back.
std::string seed_text(std::uint64_t seed, const Settings& settings);
