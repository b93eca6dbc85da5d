// A cooler URI's resolution (see uri_resolution.h).
#include "run/uri_resolution.h"

#include <cstring>

#include "restraints/cooler_reader.h"

bool sets_resolution(int argc, const char* const* argv) {
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "-res") == 0) return true;
  return false;
}

void take_uri_resolution(Settings& settings, bool resolution_set) {
  if (resolution_set || settings.contacts_path == "none") return;
  const long long bin_size = cooler_uri_bin_size(settings.contacts_path);
  if (bin_size > 0) settings.resolution = static_cast<double>(bin_size) / 1e6;
}
