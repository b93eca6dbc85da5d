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

int model_number(const std::string& path, const std::string& name, int models) {
  const std::size_t slash = path.find_last_of('/');
  const std::string own = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::size_t at = extension_start(own);
  const std::string head = own.substr(0, at) + ".";
  const std::string tail = own.substr(at);
  if (name.size() <= head.size() + tail.size() || name.compare(0, head.size(), head) != 0 ||
      name.compare(name.size() - tail.size(), tail.size(), tail) != 0)
    return 0;
  const std::string digits = name.substr(head.size(), name.size() - head.size() - tail.size());
  if (digits[0] == '0' || digits.size() > 10) return 0;
  long long k = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return 0;
    k = 10 * k + (c - '0');
  }
  return k <= models ? static_cast<int>(k) : 0;
}
