// The run's notes on standard error: what a user may want to know that the
// designed lines on standard output do not say. A word that looks like an
// option but is none, a cost that cannot see the contacts, the seed an
// unseeded run drew. Notes never change the run, its output or its status.
#pragma once

#include <string>
#include <vector>

#include "run/settings.h"

// One note for each word of the command line that looks like an option word
// (a dash and a letter, or two dashes) but is none, and is not the value of
// the option word before it; it names the nearest option word when one is
// near (another case, other dashes, "=value" attached, a letter or two off).
// Also one for a -res value with text after its number that is no unit
// ("10k", "1 Mb"): it reads as its number of Mb.
std::vector<std::string> word_notes(int argc, const char* const* argv);

// The option word nearest to `word`, or "" when none is near.
std::string nearest_option_word(const std::string& word);

// A note when a stage of the run is scored by the pair potential over pairs
// that all weigh alike (-theta1 below 1, without -cost 1 or -counts 1), and
// for the fine-tuning of two-stage runs without -counts 1: the structure
// there follows no contact. None otherwise.
std::vector<std::string> cost_notes(const Settings& settings);

// The note of a run without -seed: the words that repeat it.
std::string seed_note(int seed);

// Writes each note, one line each, on standard error.
void print_notes(const std::vector<std::string>& notes);
