// Test support for the viewer outputs: chains made from coordinate lists,
// the text a writer puts into a file through OutputFile, and what gemmi (an
// independent reader, through tests/refinement/read_structure.py) finds in
// a PDB or mmCIF file, and the bonds PyMOL draws.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "base/output_file.h"
#include "lattice/double_list.h"
#include "support/input_files.h"
#include "support/run_binary.h"

namespace structure_files {

using Bead = std::array<double, 3>;

inline std::unique_ptr<Double_list> chain_of(const std::vector<Bead>& beads) {
  auto chain = std::make_unique<Double_list>();
  for (const Bead& b : beads) chain->append_node(b[0], b[1], b[2]);
  return chain;
}

// Writes a new file `name` in a temporary directory through `write` and
// returns its path.
template <class Write>
std::string write_to_file(const std::string& name, Write write) {
  const std::string path = temp_file("", name);
  OutputFile file;
  EXPECT_TRUE(file.open(path));
  write(file);
  EXPECT_TRUE(file.finish());
  return path;
}

// One atom as gemmi reads it.
struct Atom {
  std::string model, chain;
  int seq = 0;
  std::string residue, name, element;
  int serial = 0;
  double x = 0, y = 0, z = 0;
};

// What gemmi finds in `path`: atoms, and for mmCIF the bead rows
// ("ID CHROM START END") and the genome record ("BIN CHROM_SIZE").
struct GemmiView {
  std::vector<Atom> atoms;
  std::vector<std::string> beads;
  std::string genome;
  std::vector<std::pair<int, int>> bonds;  // mmCIF: the residue numbers each bond joins
};

inline GemmiView read_with_gemmi(const std::string& path) {
  const std::string command =
      "/usr/bin/python3 " CHROMANNEAL_SOURCE_DIR "/tests/refinement/read_structure.py '" + path + "' 2>&1";
  GemmiView view;
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) {
    ADD_FAILURE() << "cannot run " << command;
    return view;
  }
  std::string text;
  char buffer[1 << 16];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, got);
  const int status = ::pclose(pipe);
  EXPECT_EQ(status, 0) << text;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string kind;
    words >> kind;
    if (kind == "atom") {
      Atom a;
      words >> a.model >> a.chain >> a.seq >> a.residue >> a.name >> a.element >> a.serial >> a.x >> a.y >> a.z;
      view.atoms.push_back(a);
    } else if (kind == "bead") {
      view.beads.push_back(line.substr(5));
    } else if (kind == "bond") {
      std::pair<int, int> bond;
      words >> bond.first >> bond.second;
      view.bonds.push_back(bond);
    } else if (kind == "genome") {
      view.genome = line.substr(7);
    } else {
      ADD_FAILURE() << "gemmi: " << line;
    }
  }
  return view;
}

// How many of the bonds PyMOL draws in `path` join bead k to bead k + 1
// (through tests/refinement/pymol_bonds.py).
inline int pymol_chain_bonds(const std::string& path) {
  const std::string text = command_output(
      "/usr/bin/python3 " CHROMANNEAL_SOURCE_DIR "/tests/refinement/pymol_bonds.py '" + path + "' 2>/dev/null");
  const std::size_t at = text.find("chain_bonds ");
  if (at == std::string::npos) {
    ADD_FAILURE() << "PyMOL: " << text;
    return -1;
  }
  return std::atoi(text.c_str() + at + 12);
}

}  // namespace structure_files
