// Tests of the run's notes on standard error: words that look like options
// but are none, costs that cannot see the contacts, the seed of an unseeded
// run; and that a note changes neither standard output, nor a file, nor the
// status.
#include "run/notes.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "support/run_binary.h"

namespace {

std::vector<std::string> notes_of(const std::vector<std::string>& words) {
  std::vector<const char*> argv = {"chromanneal"};
  for (const std::string& w : words) argv.push_back(w.c_str());
  return word_notes(static_cast<int>(argv.size()), argv.data());
}

Settings parse(const std::vector<std::string>& words) {
  std::vector<const char*> argv = {"chromanneal"};
  for (const std::string& w : words) argv.push_back(w.c_str());
  return parse_command_line(static_cast<int>(argv.size()), argv.data());
}

TEST(Notes, AWordThatLooksLikeAnOptionNamesTheNearestOne) {
  struct Case {
    std::vector<std::string> words;
    std::vector<std::string> notes;
  };
  const std::string skipped = " is no option word and is skipped";
  const Case cases[] = {
      {{"-model", "4"}, {"Note: -model" + skipped + "; did you mean -models?"}},
      {{"--models", "4"}, {"Note: --models" + skipped + "; did you mean -models?"}},
      {{"-Counts", "1"}, {"Note: -Counts" + skipped + "; did you mean -counts?"}},
      {{"-res=1"}, {"Note: -res=1" + skipped + "; did you mean -res?"}},
      {{"--res=0.1", "-i", "c.txt"}, {"Note: --res=0.1" + skipped + "; did you mean -res?"}},
      {{"-theta", "0.5"}, {"Note: -theta" + skipped + "; did you mean -theta1?"}},
      {{"-RES", "1", "-I", "x"}, {"Note: -RES" + skipped + "; did you mean -res?", "Note: -I" + skipped + "; did you mean -i?"}},
      {{"-xyzzy", "3"}, {"Note: -xyzzy" + skipped + " (chromanneal -h lists the option words)"}},
      // The last word too: it is never read as an option.
      {{"-i", "c.txt", "-seeds"}, {"Note: -seeds" + skipped + "; did you mean -seed?"}},
      // Control characters of the word are escaped: the note stays one line.
      {{"-mod\nels"}, {"Note: -mod\\nels" + skipped + "; did you mean -models?"}},
      // A -res value whose text after the number is no unit.
      {{"-res", "10k"}, {"Note: -res 10k is read as 10 Mb; its unit may be bp, kb or Mb"}},
      {{"-o", "-res", "1 Mb"}, {"Note: -res 1 Mb is read as 1 Mb; its unit may be bp, kb or Mb"}},
      {{"-res", "10kb", "-res", "0.25", "-res", "abc"}, {}},
      // No note: option words, values of an option word, numbers, plain words.
      {{"-models", "4", "-seed", "-5", "-o", "-out.txt", "-t", "-1e3", "foo", "-"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words.front());
    EXPECT_EQ(notes_of(c.words), c.notes);
  }
}

TEST(Notes, ACostBlindToTheContactsIsNamed) {
  struct Case {
    std::vector<std::string> words;
    const char* stages;  // nullptr: no note
  };
  const Case cases[] = {
      {{"-res", "1"}, "the annealing of this run scores"},
      {{"-res", "0.5", "-theta1", "0.99"}, "the annealing of this run scores"},
      {{"-res", "1", "-theta1", "1"}, nullptr},  // the pair weights follow the contacts
      {{"-res", "1", "-cost", "1"}, nullptr},
      {{"-res", "1", "-counts", "1"}, nullptr},
      {{"-res", "0.1"}, "the annealing and the fine-tuning of this run score"},
      {{"-res", "0.1", "-cost", "1"}, "the fine-tuning of this run scores"},
      {{"-res", "0.1", "-theta1", "1.5"}, "the fine-tuning of this run scores"},
      {{"-res", "0.1", "-counts", "1"}, nullptr},
      {{"-res", "0.1", "-stages", "1", "-cost", "1"}, nullptr},
  };
  for (const Case& c : cases) {
    std::string words;
    for (const std::string& w : c.words) words += " " + w;
    SCOPED_TRACE(words);
    const std::vector<std::string> notes = cost_notes(parse(c.words));
    if (c.stages == nullptr) {
      EXPECT_TRUE(notes.empty());
      continue;
    }
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0], std::string("Note: ") + c.stages +
                            " the chain by the pair potential, in which every pair of beads weighs alike: the "
                            "structure there follows no contact; -counts 1 folds it on the contact counts");
  }
}

const char* kContacts = "0 2500000\n1000000 3500000\n4200000 7800000\n5100000 9600000\n800000 6100000\n";

TEST(NotesTool, NotesGoToStandardErrorOnly) {
  const std::vector<std::string> run = {"-i", "c.txt", "-res", "1", "-seed", "4", "-o", "s.txt"};
  const RunResult plain = run_tool(run, {{"c.txt", kContacts}});
  std::vector<std::string> typos = run;
  typos.insert(typos.end(), {"-model", "2", "--counts", "1"});
  const RunResult noted = run_tool(typos, {{"c.txt", kContacts}});
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(noted.status, 0);
  EXPECT_EQ(noted.out, plain.out);
  EXPECT_EQ(noted.file("s.txt"), plain.file("s.txt"));
  EXPECT_EQ(noted.file("delta_matrix_out"), plain.file("delta_matrix_out"));
  const std::string cost_note = cost_notes(parse(run))[0] + "\n";
  EXPECT_EQ(plain.err, "");
  EXPECT_EQ(noted.err, "");
  EXPECT_EQ(plain.notes, cost_note);
  EXPECT_EQ(noted.notes, "Note: -model is no option word and is skipped; did you mean -models?\n"
                       "Note: --counts is no option word and is skipped; did you mean -counts?\n" +
                           cost_note);
}

TEST(NotesTool, AnUnseededRunNamesTheSeedThatRepeatsIt) {
  const std::vector<std::string> run = {"-i", "c.txt", "-res", "1", "-o", "s.txt", "-counts", "1"};
  const RunResult drawn = run_tool(run, {{"c.txt", kContacts}});
  ASSERT_EQ(drawn.status, 0) << drawn.out;
  std::smatch m;
  ASSERT_TRUE(std::regex_match(drawn.notes, m, std::regex("Note: this run drew its seed; -seed ([0-9]+) repeats it\n")))
      << drawn.notes;
  std::vector<std::string> again = run;
  again.insert(again.end(), {"-seed", m[1].str()});
  const RunResult repeated = run_tool(again, {{"c.txt", kContacts}});
  EXPECT_EQ(repeated.notes, "");
  EXPECT_EQ(repeated.out, drawn.out);
  EXPECT_EQ(repeated.file("s.txt"), drawn.file("s.txt"));
}

}  // namespace
