// The run's notes on standard error (see notes.h).
#include "run/notes.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "base/number_format.h"
#include "base/option_table.h"
#include "base/printable.h"

namespace {

bool is_option_word(std::string_view word) {
  return std::any_of(std::begin(kOptionWords), std::end(kOptionWords),
                     [word](const char* option) { return word == option; });
}

// A word that looks like an option: "-" and a letter, or "--".
bool looks_like_option(std::string_view word) {
  return word.size() >= 2 && word[0] == '-' && (std::isalpha(static_cast<unsigned char>(word[1])) || word[1] == '-');
}

// The word without its leading dashes and any "=value", in small letters.
std::string stem(std::string_view word) {
  while (!word.empty() && word.front() == '-') word.remove_prefix(1);
  word = word.substr(0, word.find('='));
  std::string out(word);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Edits (insert, delete, replace one letter) that turn a into b.
std::size_t edit_distance(const std::string& a, const std::string& b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

}  // namespace

std::string nearest_option_word(const std::string& word) {
  const std::string own = stem(word);
  std::size_t best = own.size() + 1;
  const char* nearest = "";
  for (const char* option : kOptionWords) {
    const std::size_t d = edit_distance(own, stem(option));
    if (d < best) {
      best = d;
      nearest = option;
    }
  }
  // The same letters only in a word of one or two; one letter off in a word
  // of up to five, two in a longer one.
  const std::size_t limit = own.size() <= 2 ? 0 : own.size() <= 5 ? 1 : 2;
  return best <= limit ? nearest : "";
}

std::vector<std::string> word_notes(int argc, const char* const* argv) {
  std::vector<std::string> notes;
  for (int i = 1; i < argc; ++i) {
    const std::string_view word = argv[i];
    // A -res value with text after its number that is no unit reads as its number.
    if (i > 1 && std::strcmp(argv[i - 1], "-res") == 0) {
      char* end = nullptr;
      std::strtod(argv[i], &end);
      if (end != argv[i] && *end != '\0' && strcasecmp(end, "bp") != 0 && strcasecmp(end, "kb") != 0 &&
          strcasecmp(end, "mb") != 0) {
        notes.push_back("Note: -res " + printable(word) + " is read as " + real_text(std::atof(argv[i])) +
                        " Mb; its unit may be bp, kb or Mb");
      }
    }
    if (!looks_like_option(word) || is_option_word(word)) continue;
    if (i > 1 && is_option_word(argv[i - 1])) continue;  // the value of the word before
    std::string note = "Note: " + printable(word) + " is no option word and is skipped";
    const std::string nearest = nearest_option_word(std::string(word));
    if (!nearest.empty()) note += "; did you mean " + nearest + "?";
    else note += " (chromanneal -h lists the option words)";
    notes.push_back(note);
  }
  return notes;
}

std::vector<std::string> cost_notes(const Settings& settings) {
  if (settings.counts == 1) return {};
  const bool coarse_blind = settings.cost != 1 && settings.theta1 < 1.0;
  const bool fine_tuned = expands(settings);
  const char* stages = nullptr;
  if (coarse_blind && fine_tuned) stages = "the annealing and the fine-tuning of this run score";
  else if (coarse_blind) stages = "the annealing of this run scores";
  else if (fine_tuned) stages = "the fine-tuning of this run scores";
  else return {};
  return {std::string("Note: ") + stages +
          " the chain by the pair potential, in which every pair of beads weighs alike: the structure there "
          "follows no contact; -counts 1 folds it on the contact counts"};
}

std::string seed_note(int seed) { return "Note: this run drew its seed; -seed " + std::to_string(seed) + " repeats it"; }

void print_notes(const std::vector<std::string>& notes) {
  for (const std::string& note : notes) {
    std::fwrite(note.data(), 1, note.size(), stderr);
    std::fputc('\n', stderr);
  }
  std::fflush(stderr);
}
