// The cooler URI's split (see cooler_uri.h).
#include "restraints/cooler_uri.h"

#include <sys/stat.h>

CoolerUri split_cooler_uri(const std::string& path) {
  const std::size_t at = path.find("::");
  struct stat info;
  if (at == std::string::npos || stat(path.c_str(), &info) == 0) return {path, {}};
  std::string group = path.substr(at + 2);
  while (group.size() > 1 && group.back() == '/') group.pop_back();
  if (group.empty() || group.front() != '/') group.insert(group.begin(), '/');
  return {path.substr(0, at), group};
}
