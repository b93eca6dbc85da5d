// The files of one model of a run: its structure file, its bead table and
// its report, numbered in an ensemble, and the -pdb, -cif and -html files,
// which a one-model run writes with its model and an ensemble once with all
// of them.
#pragma once

#include <cstdint>
#include <string>

#include "run/settings.h"

// Paths of one model's files; an empty path is a file not asked for.
struct ModelOutputs {
  std::string structure;  // -o
  std::string table;      // -table
  std::string report;     // -report
  std::string pdb;        // -pdb
  std::string cif;        // -cif
  std::string html;       // -html
};

// Model k's files. With one model, the run's. With K > 1: -o, -table and
// -report numbered (model_file_path), no -pdb, -cif and -html.
ModelOutputs model_outputs(const Settings& settings, int k);

// The files an ensemble writes once with every model: -pdb, -cif and -html.
ModelOutputs ensemble_outputs(const Settings& settings);

// Fails before any work when a file of the run cannot be written: the
// -pdb, -cif, -table and -html files (check_extra_outputs), every model's table.
void check_model_outputs(const Settings& settings, std::int64_t bead_count);
