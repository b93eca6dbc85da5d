// The usage text and version line (see usage.h). The option lines are made
// from the option table; the version comes from the build (CMake's project
// version).
#include "run/usage.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/number_format.h"
#include "base/option_table.h"

#ifndef CHROMANNEAL_VERSION
#error "CHROMANNEAL_VERSION is set by the build"
#endif

namespace {

constexpr const char* kIntroduction = R"(chromanneal: a 3D model of a chromosome from Hi-C contacts, by simulated
annealing of a bead chain on a cubic lattice.

Usage: chromanneal -i CONTACTS [-res MB] [-o STRUCTURE] [OPTION VALUE]...
       chromanneal -h | --help | --version

)";

// How words are read; STRICT stands for the words of the strict kinds.
constexpr const char* kScanRules =
    "Every option takes exactly the next word as its value. A later value replaces an earlier one, words that are "
    "no option are skipped (a note on standard error names the nearest option word), and the last word is never "
    "read as an option. Integers convert as atoi does, reals as atof does, except for STRICT, which refuse a value "
    "word that is no number.";

constexpr const char* kTableHeading = "Option     Kind     Default      Meaning\n";

constexpr const char* kClosing = R"(Every run also writes delta_matrix_out, the annealed chain's delta matrix, in
the working directory (a count run only with -deltafile 1), and prints its
progress on standard output.

Input formats (told by the file's content, plain or gzip-compressed text)
  plain contacts  one contact a line: two positions in bp, then optional
                  further numbers (the third one a count), separated by blanks
                  or tabs; no header
  4DN pairs       a .pairs or .pairs.gz file starting "## pairs format v1.0":
                  the contacts of -chrom with itself, one each
  cooler          a .cool file, or an .mcool at the resolution -res (or one
                  that divides it): the pixels of -chrom with itself; FILE::
                  resolutions/N, FILE::/ and FILE.scool::cells/NAME read the
                  one cooler they name (its bin size is -res when none is set)
  HiC-Pro         X.matrix (told by its name) with its bins X_abs.bed beside
                  it or named by -bed: the pixels of -chrom with itself
  .hic            Juicer's .hic, versions 8 and 9: the pixels of -chrom with
                  itself at the resolution -res (or one that divides it)

Errors are one line on standard output and exit status 1.)";

// Columns of an option line: the word after two blanks, the kind, the
// default, then the meaning, wrapped to lines of at most kLineWidth.
constexpr std::size_t kKindColumn = 11, kDefaultColumn = 20, kMeaningColumn = 33, kLineWidth = 79;

std::string default_text(const char* value) { return *value == '\0' ? "(none)" : value; }
std::string default_text(int value) {
  std::string out;
  append_int(out, value);
  return out;
}
std::string default_text(double value) { return real_text(value); }
std::string default_text(std::nullopt_t) { return ""; }

void pad_to(std::string& line, std::size_t column) {
  line.resize(std::max(line.size() + 1, column), ' ');
}

// Appends `text` to `line`, filled greedily word by word into lines of at
// most kLineWidth; a continued line starts with `indent` blanks.
void fill(std::string& out, std::string line, std::string_view text, std::size_t indent) {
  bool first = true;
  while (!text.empty()) {
    const std::size_t end = text.find(' ');
    const std::string_view next = text.substr(0, end);
    if (!first && line.size() + 1 + next.size() > kLineWidth) {
      out += line + "\n";
      line.assign(indent, ' ');
      first = true;
    }
    if (!first) line += ' ';
    line += next;
    first = false;
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  }
  out += line + "\n";
}

// One option's lines.
void append_option(std::string& out, std::string_view word, std::string_view kind, const std::string& shown,
                   std::string_view meaning) {
  std::string line = "  ";
  line += word;
  pad_to(line, kKindColumn);
  line += kind;
  pad_to(line, kDefaultColumn);
  line += shown;
  pad_to(line, kMeaningColumn);
  fill(out, line, meaning, kMeaningColumn);
}

// The words whose kind refuses a value word that is no number.
std::string strict_words() {
  std::vector<std::string> words;
#define CHROMANNEAL_STRICT_SECTION(title)
#define CHROMANNEAL_STRICT(word, field, type, kind, shown_kind, value, shown, meaning) \
  if (OptionKind::kind == OptionKind::whole || OptionKind::kind == OptionKind::finite) words.push_back(word);
  CHROMANNEAL_OPTIONS(CHROMANNEAL_STRICT_SECTION, CHROMANNEAL_STRICT)
#undef CHROMANNEAL_STRICT
#undef CHROMANNEAL_STRICT_SECTION
  std::string out;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) out += i + 1 == words.size() ? " and " : ", ";
    out += words[i];
  }
  return out;
}

std::string make_usage_text() {
  std::string out = kIntroduction;
  std::string rules = kScanRules;
  rules.replace(rules.find("STRICT"), 6, strict_words());
  fill(out, "", rules, 0);
  out += "\n";
  out += kTableHeading;
#define CHROMANNEAL_USAGE_SECTION(title) out += title "\n";
#define CHROMANNEAL_USAGE_OPTION(word, field, type, kind, shown_kind, value, shown, meaning) \
  append_option(out, word, shown_kind, *(shown) ? std::string(shown) : default_text(value), meaning);
  CHROMANNEAL_OPTIONS(CHROMANNEAL_USAGE_SECTION, CHROMANNEAL_USAGE_OPTION)
#undef CHROMANNEAL_USAGE_OPTION
#undef CHROMANNEAL_USAGE_SECTION
  return out + "\n" + kClosing;
}

}  // namespace

const char* usage_text() {
  static const std::string text = make_usage_text();
  return text.c_str();
}

// The left operand is made a std::string because two string literals cannot be joined with +. The
// macro has to expand to a quoted string: with "1.2.3" the result is "chromanneal 1.2.3", without
// a line end, while a bare 1.2.3 would not compile. The check above proves just that the macro is
// defined, not its form.
std::string version_line() { return std::string("chromanneal ") + CHROMANNEAL_VERSION; }

// A linear scan that stops at the first match and ignores the role a word plays: for the words
// "chromanneal -o -h", a search for "-h" compares "-o", then "-h", and returns true, although "-h"
// stands where a value would.
bool has_word(int argc, const char* const* argv, const char* word) {
  // Starting at 1 skips the tool's name; with argc of 0 or 1 the loop body never runs and the
  // answer is false.
  for (int i = 1; i < argc; ++i) {
    // strcmp compares whole words and respects case, so "-help" or "-H" does not match "-h". Both
    // arguments must be non-null, terminated strings.
    if (std::strcmp(argv[i], word) == 0) return true;
  }
  return false;
}
