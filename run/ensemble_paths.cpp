// The file names of an ensemble's models (see ensemble_paths.h).
#include "run/ensemble_paths.h"

namespace {

// Where the file name's last extension starts in `path` (its dot), or the
// end of `path` when the name has none.
std::size_t extension_start(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  const std::size_t name = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || dot <= name) return path.size();
  return dot;
}

}  // namespace

std::string model_file_path(const std::string& path, int k) {
  const std::size_t at = extension_start(path);
  return path.substr(0, at) + "." + std::to_string(k) + path.substr(at);
}

std::string ensemble_summary_path(const std::string& path) { return path.substr(0, extension_start(path)) + ".ensemble.tsv"; }
