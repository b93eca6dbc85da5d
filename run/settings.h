// The run settings: one plain record holding every option of the command
// line, with its default, and the one scan that fills it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "refinement/simulation.h"
#include "restraints/cost_settings.h"

struct Settings {
  std::string contacts_path = "none";  // -i: the Hi-C contacts file (required)
  std::string contacts_path2 = "none";  // -i2: accepted, no effect
  std::string output_path = "none1";    // -o: the structure file
  std::string output_path2 = "none2";   // -o2: accepted, no effect
  std::string output_path3 = "none3";   // -o3: accepted, no effect
  int length = 0;                       // -l: accepted, no effect
  double temperature = 10.0;            // -t: start temperature of the cooling
  double rho = 1.0;                     // -rho: shift of the far-pair distance
  double theta1 = 0.7;                  // -theta1: delta threshold, near/far pairs
  double delta0 = 8.0;                  // -delta0: contact distance (lattice units)
  double mu1 = 20.0;                    // -mu1: width of the near-pair well (squared lattice units)
  double beta = 1.0;                    // -beta: depth of the near-pair well
  double tau = 1.0;                     // -tau: height of the far-pair step
  double phi = 0.1;                     // -phi: scale of the far-pair step
  int times = 5;                        // -times: fine-tuning moves per high-resolution bead
  double mu2 = 2.0;                     // -mu2: spread of the delta matrix (squared bins)
  int cost = 0;                         // -cost: 1 selects the restraint cost for the cooling
  double d1 = 8.0;                      // -d1: link limit of a move (lattice units)
  double resolution = 0.5;              // -res: target resolution in Mb
  double expansion_index = 0.12;        // -e: scale of the resolution expansion
  double fine_temperature = 0.1;        // -t2: temperature of the fine-tuning
  std::optional<int> seed;              // -seed: seed of the run's generator; time of day when absent
  int stages = 2;                       // -stages: 1 folds at -res in one stage; 2: two stages below 0.5 Mb
  std::string chrom;                    // -chrom: the chromosome of a pairs or cooler file
  int counts = 0;                       // -counts: 1 scores the chain by the count cost
  double alpha = 1.0 / 3.0;             // -alpha: exponent of the count cost's wish distance
  double w0 = 0.1;                      // -w0: weight of the count cost's observed zeros
  std::string report_path;              // -report: the quality report (JSON); none when empty
  std::string pdb_path;                 // -pdb: PDB file of the final chain; none when empty
  std::string cif_path;                 // -cif: mmCIF file of the final chain; none when empty
  std::string table_path;               // -table: bead table (chrom start end x y z); none when empty
  int models = 1;                       // -models: models built, from seeds s, s+1, ... (s: the seed)
  int threads = 1;                      // -threads: models built at once; 0: one per core
  std::optional<std::string> balance;   // -balance: none, weights or ice (count runs); absent: the default

  // The cost settings as the costs take them.
  CostSettings cost_settings() const;
  // The settings of a model whose coarse chain has `bead_count` beads (on a
  // lattice of 5 x bead_count a side).
  ModelSettings model_settings(int bead_count) const;
};

// Bounds of the option checks (see check_settings).
// -delta0: the pair potential's well is 10 x delta0^2 deep; the kept field
// of the moves sums it in units of 2^-40, and below a delta0 of about 3e-7
// every term rounds to 0, so that every move looks free and is kept. Above
// 1e100 the terms of close pairs overflow.
inline constexpr double kMinDelta0 = 1e-6;
inline constexpr double kMaxDelta0 = 1e100;
// -e: the expansion multiplies the coarse coordinates (below 5 x N on a
// lattice of 5 x N points a side, N the 500 kb bead count) by e x B (B the
// high-resolution beads per 500 kb bead; N x B is below 2^32), so they stay
// below 5 x 2^32 x e; with e at most 1e5 that is 2.1e15, four times below
// 2^53, up to which steps of one lattice unit are exact.
inline constexpr double kMaxExpansionIndex = 1e5;

// Reads the words of the command line (argv[0] is the tool's name). Never
// fails: unknown words are skipped and numbers convert as atoi and atof do.
Settings parse_command_line(int argc, const char* const* argv);

// Ends the run with its message and status 1, before any file is read, at
// the first of these: no contacts file is named; the resolution cannot bin a
// genome (zero, negative, infinite, not a number); -models is below 1 or
// -threads below 0; -t is below 0 or not finite; -t2 likewise (runs that
// expand only); -delta0 outside [kMinDelta0, kMaxDelta0]; -e not above 0 or
// above kMaxExpansionIndex (runs that expand only); -mu2 not above 0 or not
// finite; -stages other than 1 or 2; -balance given with a value that is no
// balancing.
void check_settings(const Settings& settings);

// True when the run expands a 500 kb chain (two stages, below 0.5 Mb).
bool expands(const Settings& settings);
