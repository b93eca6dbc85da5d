// The run settings: one plain record holding every option of the command
// line (its fields and defaults made from the option table), and the one scan
// that fills it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/option_table.h"
#include "refinement/simulation.h"
#include "restraints/cost_settings.h"

struct Settings {
  // One field per option word, with its default (base/option_table.h).
#define CHROMANNEAL_SETTINGS_SECTION(title)
#define CHROMANNEAL_SETTING(word, field, type, kind, shown_kind, value, shown, meaning) type field = value;
  CHROMANNEAL_OPTIONS(CHROMANNEAL_SETTINGS_SECTION, CHROMANNEAL_SETTING)
#undef CHROMANNEAL_SETTING
#undef CHROMANNEAL_SETTINGS_SECTION
  // The message of the first value word that its option refuses (see
  // OptionKind::whole and finite); empty when none.
  std::string refused;
  // The words of the command line, the tool's name first without its folder,
  // each quoted where a shell would need it (the -html page shows them).
  std::string command_line;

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
// -times: fine-tuning moves per high-resolution bead. 100,000 (20,000 times
// the default) fine-tunes the 24,923 beads of the bundled chr1 sample at
// 10 kb with 2.5e9 moves, about 20 minutes at 2 million moves a second;
// -times 2147483647 would run for most of a year.
inline constexpr int kMaxTimes = 100000;
// -models: every model's coordinates are kept for the summary, which
// superposes every pair of them (K^2 / 2 superpositions).
inline constexpr int kMaxModels = 1000;
// -alpha: the count cost's wish distances c^-alpha span alpha x 5 orders of
// magnitude for counts of 1 to 1e5; from about alpha = 5 on the costs reach
// 1e19 and more and the cooling runs its temperature down to 0.
inline constexpr double kMaxAlpha = 3.0;
// -beta, -tau: each pair of the restraint cost adds up to |beta| or |tau|;
// below this bound the sum over every pair cannot overflow.
inline constexpr double kMaxCostHeight = 1e100;
// -d1: a move is kept only at a point at least the least bead distance (2)
// from every bead and within -d1 of its chain neighbours.
inline constexpr double kMinLinkLimit = 2.0;

// Reads the words of the command line (argv[0] is the tool's name). Never
// fails: unknown words are skipped and numbers convert as the option table's
// kinds say (atoi and atof for the original words); a value word that a
// strict kind refuses leaves its message in `refused`.
Settings parse_command_line(int argc, const char* const* argv);

// Ends the run with its message and status 1, before any file is read, at
// the first of these: no contacts file is named; a value word was refused by
// the scan; the resolution cannot bin a genome (zero, negative, infinite, not
// a number); -models is below 1 or -threads below 0; -t is below 0 or not
// finite; -t2 likewise (runs that expand only); -delta0 outside [kMinDelta0,
// kMaxDelta0]; -e not above 0 or above kMaxExpansionIndex (runs that expand
// only); -mu2 not above 0 or not finite; -stages other than 1 or 2; -counts
// other than 0 or 1; -balance given with a value that is no balancing; then
// the values that could only give a garbage structure or a run without end:
// -models above kMaxModels; -times above kMaxTimes (runs that expand only);
// -d1 below kMinLinkLimit or not a number; with -cost 1 (the restraint cost
// reads them), -rho or -theta1 not finite, -mu1 or -phi not above 0 or not
// finite, |-beta| or |-tau| above kMaxCostHeight or not a number; with
// -counts 1, -alpha outside [0, kMaxAlpha] or -w0 below 0.
void check_settings(const Settings& settings);

// Whether the run computes the delta matrix and writes delta_matrix_out: every
// run but a count run without -deltafile 1 (the count cost never reads it).
bool writes_delta_matrix(const Settings& settings);
// True when the run expands a 500 kb chain (two stages, below 0.5 Mb).
bool expands(const Settings& settings);
// True when a genome (-chrom all or a comma list) is folded first at 1 Mb
// and expanded (two stages, below 1 Mb).
bool expands_genome(const Settings& settings);
