// Test support: runs the built tool in a fresh temporary directory and
// returns what it printed, its exit status and the files it left there.
#pragma once

#include <map>
#include <string>
#include <vector>

struct RunResult {
  std::string out;  // everything written to standard output
  std::string err;    // everything else written to standard error
  std::string notes;  // the lines of standard error that are the run's notes ("Note: ...")
  int status = -1;  // exit status (-1 when it did not exit normally)
  std::string dir;  // the directory it ran in (kept until the process ends)
  // Contents of `name` in the run directory; empty when missing.
  std::string file(const std::string& name) const;
  bool has_file(const std::string& name) const;
};

// Splits what a run wrote on standard error into its notes (the lines
// starting "Note: ") and the rest.
void split_notes(const std::string& err, std::string& rest, std::string& notes);

// Path of the built tool (set by the build system).
std::string tool_path();

// Path of the bundled real Hi-C sample.
std::string example_contacts_path();

// Runs the tool with `args` in a new temporary directory into which `files`
// (name -> contents) are written first. Names may contain '/' for subfolders.
RunResult run_tool(const std::vector<std::string>& args, const std::map<std::string, std::string>& files = {});

// Runs the tool with `args` in `dir`, a directory the test has prepared
// itself (links, directories or files set up in advance).
RunResult run_tool_in(const std::string& dir, const std::vector<std::string>& args);

// Writes `contents` to a new temporary file and returns its path.
std::string temp_file(const std::string& contents, const std::string& name = "contacts.txt");
