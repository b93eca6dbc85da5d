// The file names of an ensemble's models: a structure path with the model's
// number inserted before its last extension, and the summary file beside it.
#pragma once

#include <string>

// `path` with ".k" inserted before the file name's last extension:
// s.txt -> s.1.txt, s -> s.1, out.d/s -> out.d/s.1, .s -> .s.1 (a name's
// leading dot starts no extension).
std::string model_file_path(const std::string& path, int k);

// `path` without the file name's last extension, then ".ensemble.tsv":
// s.txt -> s.ensemble.tsv, s -> s.ensemble.tsv.
std::string ensemble_summary_path(const std::string& path);

// The k (1 to `models`) for which the file name `name` is that of
// model_file_path(path, k), else 0: s.txt and s.2.txt give 2.
int model_number(const std::string& path, const std::string& name, int models);
