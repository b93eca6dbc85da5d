// Tests of the help and version words: -h, --help and --version anywhere on
// the command line answer and exit 0 before anything else is read or
// written, and the usage text lists every option word the settings scan knows.
#include "support/input_files.h"
#include "run/usage.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/option_table.h"
#include "support/run_binary.h"
#include "support/structure_files.h"

namespace {

TEST(Usage, HelpAndVersionAnswerBeforeAnythingElse) {
  const std::string help = std::string(usage_text()) + "\n";
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  const Case cases[] = {
      {{"-h"}, help},
      {{"--help"}, help},
      // Anywhere, also as another option's value, and before a bad setting or file.
      {{"-i", "missing.txt", "-res", "0", "-h"}, help},
      {{"-o", "--help", "-res", "1"}, help},
      {{"--version"}, version_line() + "\n"},
      {{"-i", "missing.txt", "--version", "-res", "0"}, version_line() + "\n"},
      {{"--version", "-h"}, help},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front());
    RunResult r = run_tool(c.args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(r.has_file("delta_matrix_out"));
  }
  EXPECT_TRUE(std::regex_match(version_line(), std::regex("chromanneal [0-9]+\\.[0-9]+\\.[0-9]+")))
      << version_line();
}

TEST(Usage, ListsEveryOptionWordOfTheSettings) {
  std::set<std::string> words(std::begin(kOptionWords), std::end(kOptionWords));
  ASSERT_EQ(words.size(), std::size(kOptionWords)) << "each word once";
  ASSERT_GE(words.size(), 33u);
  // Each word starts a line of the option table, followed by blanks.
  const std::string text = usage_text();
  for (const std::string& word : words) {
    EXPECT_TRUE(std::regex_search(text, std::regex("\n  " + word + " +[a-z0-9|(]"))) << word;
  }
  // Every line fits a terminal of 80 columns.
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 79u) << line;
  for (const char* group : {"\nInput\n", "\nResolution\n", "\nAnnealing\n", "\nRestraint cost\n",
                            "\nTwo-stage runs\n", "\nOutputs\n", "\nInput formats", "\n  plain contacts ",
                            "\n  4DN pairs ", "\n  cooler "}) {
    EXPECT_NE(text.find(group), std::string::npos) << group;
  }
}

// The option lines are made from the table: the columns, the shown defaults
// and the meaning filled to 79 columns, as written out here by hand.
TEST(Usage, OptionLinesKeepTheirColumns) {
  const std::string text = usage_text();
  for (const char* lines : {
           "\n  -chrom   name     (none)       the chromosome to fold from a pairs, cooler,\n"
           "                                 HiC-Pro or .hic file (may be left out when the\n"
           "                                 file holds one); all, or a comma list, folds\n"
           "                                 those chromosomes of a cooler or pairs file\n"
           "                                 together (with -counts 1); with plain contacts\n"
           "                                 it only names the chromosome in -pdb, -cif and\n"
           "                                 -table\n  -i2 ",
           "\n  -seed    integer  time of day  seed of the run's random generator\n",
           "\n  -threads integer  1            models folded at once, one thread each; 0 =\n"
           "                                 every core\nRestraint cost\n",
           "\n  -alpha   real     1/3          exponent of the wish distance (count-aware\n",
           "\n  -e       real     0.12         expansion index: scale of the expanded chain\n",
       }) {
    EXPECT_NE(text.find(lines), std::string::npos) << lines;
  }
}

}  // namespace
