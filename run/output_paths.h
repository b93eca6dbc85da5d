// The files a run writes, by the option word that names them, and the check
// that none of them is the contacts file or another of the run's outputs,
// made before any work.
#pragma once

#include <string>
#include <vector>

#include "run/settings.h"

struct OutputPath {
  std::string option;  // the option word ("-o"), or the fixed file's name ("delta_matrix_out")
  std::string path;
};

// Every file the run of `settings` writes: "delta_matrix_out" in the working
// directory, the structure file of -o and, when named, those of -report,
// -pdb, -cif and -table; with -models above 1 also the ensemble summary and
// the numbered structure, report and table files of each model that can
// meet another file (its file is there, or another output or the contacts
// file bears its name).
std::vector<OutputPath> output_paths(const Settings& settings);

// Ends the run with a one-line message when an output names the contacts
// file at `contacts_path` or the same file as an earlier output. Two paths
// name the same file when they reach one device and inode, or, for files
// not yet there, the same path once links and "." and ".." are resolved.
// A path that names a device or a FIFO is never a conflict.
void check_output_paths(const std::string& contacts_path, const std::vector<OutputPath>& outputs);
