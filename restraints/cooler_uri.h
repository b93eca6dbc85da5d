// Cooler's URI form of a contacts path, FILE::GROUP: the file and the group
// inside it that holds one cooler (`x.mcool::resolutions/10000`, `x.cool::/`,
// `x.scool::cells/NAME`). Text only: no file is read here.
#pragma once

#include <string>

struct CoolerUri {
  std::string file;   // the file's path
  std::string group;  // "/..." without a trailing slash, "/" for the root; empty when the path names none
};

// Splits `path` at its first "::" as cooler does, unless `path` is itself an
// existing file (a name with "::" in it stays whole). The group gains a
// leading slash and loses a trailing one.
CoolerUri split_cooler_uri(const std::string& path);
