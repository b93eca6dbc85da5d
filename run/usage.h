// The tool's help and version: the usage text (every option word, its kind,
// default and meaning, and the formats read) and the one version line.
#pragma once

#include <string>

// Printed for -h or --help (without its last line end).
const char* usage_text();

// "chromanneal VERSION", the version the build gives.
std::string version_line();

// True when a word of the command line (after the tool's name) is `word`.
bool has_word(int argc, const char* const* argv, const char* word);
