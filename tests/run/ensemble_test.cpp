// Tests of ensembles of models: the -models and -threads words and their
// checks; K models built at once against K single runs with the seeds
// s, s+1, ... (structure files, delta_matrix_out and each model's lines),
// a genome's first folds on the threads no model takes, the layout of
// standard output and the summary file.
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include <sstream>
#include <string>
#include <vector>

#include "run/settings.h"
#include "support/input_files.h"
#include "support/run_binary.h"

namespace {

// The pointers in argv borrow from `words`, so the strings must stay alive until
// parse_command_line returns. The name put in front fills argv[0], which is no option.
Settings parse(const std::vector<std::string>& words) {
  std::vector<const char*> argv = {"chromanneal"};
  for (const std::string& w : words) argv.push_back(w.c_str());
  return parse_command_line(static_cast<int>(argv.size()), argv.data());
}

TEST(EnsembleOptions, ScanAsWholeNumbers) {
  struct Case {
    std::vector<std::string> words;
    int models;
    int threads;
    bool refused;
  };
  const Case cases[] = {
      {{}, 1, 1, false},
      {{"-models", "5", "-threads", "3"}, 5, 3, false},
      {{"-threads", "0", "-models", "2.9"}, 1, 0, true},  // no whole number: refused
      {{"-models", "x", "-threads", "-2"}, 1, -2, true},  // -2 is kept; the check rejects it
      {{"-models", "4", "-models"}, 4, 1, false},         // the last word is never an option
      {{"-model", "4", "-thread", "2"}, 1, 1, false},     // matched whole
      {{"-seed", "-models", "3"}, 3, 1, true},            // a value is examined in turn
  };
  for (const Case& c : cases) {
    const Settings s = parse(c.words);
    EXPECT_EQ(s.models, c.models);
    EXPECT_EQ(s.threads, c.threads);
    EXPECT_EQ(!s.refused.empty(), c.refused) << s.refused;
  }
}

// The exact match on the output pins the order of the checks too: with -models -3 and -threads -1
// both wrong, only the message about -models appears.
TEST(EnsembleOptions, CountsBelowTheirLeastAreRejectedBeforeReading) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const Case cases[] = {
      {{"-models", "0"}, "The number of models -models must be 1 or more; it is 0\n"},
      {{"-models", "-3", "-threads", "-1"}, "The number of models -models must be 1 or more; it is -3\n"},
      {{"-threads", "-1"}, "The number of threads -threads must be 0 (one per core) or more; it is -1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // The input file named here is not supplied to the run, so getting exactly the count's message
    // shows that the counts are checked before the input is opened.
    std::vector<std::string> args = {"-i", "missing.txt", "-res", "1"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult r = run_tool(args);
    EXPECT_EQ(r.out, c.message);
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(r.has_file("delta_matrix_out"));
  }
}

// The lines of `text` from line `first` (from 0) on.
std::string lines_from(const std::string& text, int first) {
  // `at` stays on the start of a line. For "a\nb\n" and first = 1 the newline is found at 1, `at`
  // becomes 2 and the result is "b\n". A text with too few newlines leaves `at` at npos, which
  // gives an empty string instead of a substr that throws.
  std::size_t at = 0;
  for (int i = 0; i < first && at != std::string::npos; ++i) {
    at = text.find('\n', at);
    if (at != std::string::npos) ++at;
  }
  return at == std::string::npos ? std::string() : text.substr(at);
}

// The cores this process may run on, as -threads 0 counts them.
int usable_cores() {
  // This asks for the affinity mask of the caller, which can be smaller than the machine's number
  // of cores, for instance under taskset or in a container. Child processes inherit the mask. If
  // the call fails, one core is assumed.
  cpu_set_t set;
  CPU_ZERO(&set);
  return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
}

// The complement of lines_from: the two results joined give `text` again. For "a\nb\nc\n" and
// count = 2 the rest is "c\n", so 6 - 2 = 4 characters are kept. A text with fewer lines comes
// back whole.
std::string first_lines(const std::string& text, int count) {
  return text.substr(0, text.size() - lines_from(text, count).size());
}

TEST(Ensemble, EveryModelIsItsSingleRun) {
  struct Case {
    const char* what;
    std::vector<std::string> options;
    int seed;
    int models;
    const char* threads;
    int shared_lines;  // lines of a single run before its model's own
  };
  const Case cases[] = {
      {"one stage, more models than threads", {"-res", "1"}, 7, 3, "2", 3},
      {"one stage, restraint cost, every core", {"-res", "1", "-cost", "1"}, 3, 2, "0", 3},
      {"two stages", {"-res", "0.1"}, 5, 3, "3", 3},
      {"two stages on one thread, a seed wrapped past the largest int", {"-res", "0.25"}, 2147483647, 2, "1", 3},
      {"two stages, count cost (and its balancing line)", {"-res", "0.25", "-counts", "1"}, 3, 2, "2", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = {"-i", example_contacts_path(), "-o", "s.txt", "-seed", std::to_string(c.seed)};
    args.insert(args.end(), c.options.begin(), c.options.end());
    std::vector<std::string> ensemble_args = args;
    for (const std::string& word : {std::string("-models"), std::to_string(c.models), std::string("-threads"),
                                    std::string(c.threads)}) {
      ensemble_args.push_back(word);
    }
    const RunResult ensemble = run_tool(ensemble_args);
    ASSERT_EQ(ensemble.status, 0) << ensemble.out;
    EXPECT_FALSE(ensemble.has_file("s.txt"));

    std::string expected;
    for (int k = 1; k <= c.models; ++k) {
      const int seed = static_cast<int>(static_cast<long long>(c.seed) + k - 1);
      std::vector<std::string> single_args = args;
      single_args[5] = std::to_string(seed);
      const RunResult single = run_tool(single_args);
      ASSERT_EQ(single.status, 0) << single.out;
      const std::string name = "s." + std::to_string(k) + ".txt";
      EXPECT_EQ(ensemble.file(name), single.file("s.txt")) << name;
      EXPECT_EQ(ensemble.file("delta_matrix_out"), single.file("delta_matrix_out"));
      if (k == 1) {
        expected = first_lines(single.out, c.shared_lines) + "Building " + std::to_string(c.models) +
                   " models from seeds " + std::to_string(c.seed) + " to " +
                   std::to_string(static_cast<int>(static_cast<long long>(c.seed) + c.models - 1)) + ", ";
        const int threads = std::string(c.threads) == "0" ? usable_cores() : std::stoi(c.threads);
        const int running = std::min(c.models, threads);
        expected += std::to_string(running) + " at a time.\n";
      }
      expected += "Model " + std::to_string(k) + ", seed " + std::to_string(seed) + ", structure file " + name +
                  ":\n" + lines_from(single.out, c.shared_lines);
    }
    // The lines up to the summary line, then the summary line itself.
    ASSERT_EQ(first_lines(ensemble.out, static_cast<int>(std::count(expected.begin(), expected.end(), '\n'))),
              expected);
    const std::string last = lines_from(ensemble.out, static_cast<int>(std::count(expected.begin(), expected.end(), '\n')));
    EXPECT_EQ(last.rfind("Ensemble of " + std::to_string(c.models) + " models: mean RMSD ", 0), 0u) << last;
    EXPECT_NE(last.find("; summary in s.ensemble.tsv\n"), std::string::npos) << last;
    EXPECT_EQ(std::count(last.begin(), last.end(), '\n'), 1);
    // A header, one row per pair, one per model, four summary rows.
    const std::string table = ensemble.file("s.ensemble.tsv");
    // A count run's pairs may superpose as mirror images, and say whether they did.
    const bool counts = std::find(c.options.begin(), c.options.end(), "-counts") != c.options.end();
    EXPECT_EQ(table.rfind(counts ? "kind\tmodel_a\tmodel_b\trmsd\tmirrored\npair\t1\t2\t"
                                 : "kind\tmodel_a\tmodel_b\trmsd\npair\t1\t2\t",
                          0),
              0u)
        << table;
    EXPECT_EQ(last.find(" pairs superposed as mirror images") != std::string::npos, counts) << last;
    EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 1 + c.models * (c.models - 1) / 2 + c.models + 4);
  }
}

// With -models 1 the run must take the plain path: no "Building" line, no heading, no number in
// the file name and no summary file, even though four threads are asked for.
TEST(Ensemble, OneModelIsTheSingleRunWhateverTheThreads) {
  const std::vector<std::string> args = {"-i", example_contacts_path(), "-res", "0.5", "-seed", "11", "-o", "s.txt"};
  const RunResult single = run_tool(args);
  std::vector<std::string> more = args;
  for (const char* word : {"-models", "1", "-threads", "4"}) more.push_back(word);
  const RunResult one = run_tool(more);
  EXPECT_EQ(one.out, single.out);
  EXPECT_EQ(one.status, 0);
  EXPECT_EQ(one.file("s.txt"), single.file("s.txt"));
  EXPECT_FALSE(one.has_file("s.1.txt"));
  EXPECT_FALSE(one.has_file("s.ensemble.tsv"));
}

// A genome below 1 Mb folds first at 4 Mb, 32 times a model: the threads no
// model takes share out those folds (4 for one model, 2 each for 2 models on
// 4 threads), and every model is still its single run on one thread.
TEST(Ensemble, AGenomesFirstFoldsOnSpareThreadsKeepEachModel) {
  const std::string pairs = genome_pairs({{"chr1", 44}, {"chr2", 36}, {"chr3", 40}}, 3000);
  const std::vector<std::string> args = {"-i", "g.pairs", "-chrom", "all", "-counts", "1", "-res", "0.5", "-o", "s.txt"};
  auto with = [&](std::vector<std::string> words) {
    std::vector<std::string> all = args;
    all.insert(all.end(), words.begin(), words.end());
    return run_tool(all, {{"g.pairs", pairs}});
  };
  const RunResult first = with({"-seed", "4"}), second = with({"-seed", "5"});
  ASSERT_EQ(first.status, 0) << first.out;
  ASSERT_NE(first.out.find("A structure at 4 Mb resolution is folded 32 times"), std::string::npos) << first.out;
  const RunResult one = with({"-seed", "4", "-threads", "4"});
  EXPECT_EQ(one.out, first.out);
  EXPECT_EQ(one.file("s.txt"), first.file("s.txt"));
  const RunResult two = with({"-seed", "4", "-models", "2", "-threads", "4"});
  ASSERT_EQ(two.status, 0) << two.out;
  EXPECT_EQ(two.file("s.1.txt"), first.file("s.txt"));
  EXPECT_EQ(two.file("s.2.txt"), second.file("s.txt"));
}

// Since the output must be exactly the message, nothing may be printed before the check. Model 1's
// name could be opened, yet no s.1.txt may be left behind.
TEST(Ensemble, AnUnwritableModelFileStopsATwoStageRunBeforeTheWork) {
  // Model 2's file name is a folder: the check before the annealing sees it.
  std::vector<std::string> args = {"-i", example_contacts_path(), "-res", "0.1", "-seed", "1", "-o", "s.txt",
                                   "-models", "2"};
  const RunResult r = run_tool(args, {{"s.2.txt/inside", ""}});
  EXPECT_EQ(r.out, "Unable to open the output the cost file ");
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(r.has_file("delta_matrix_out"));
  EXPECT_FALSE(r.has_file("s.1.txt"));
}

// The ATOM lines of model `model` of a PDB text (all of them when it has no
// MODEL records).
std::string pdb_atoms(const std::string& text, int model) {
  // `current` stays 0 until a MODEL record is met, so in a file with models an ATOM line ahead of
  // the first record belongs to none of them. The number is read from column 6 on, where stoi
  // skips the padding: "MODEL        4" gives 4.
  std::istringstream in(text);
  std::string out;
  int current = 0;
  bool has_models = text.find("\nMODEL ") != std::string::npos;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("MODEL ", 0) == 0) current = std::stoi(line.substr(6));
    if (line.rfind("ATOM", 0) == 0 && (!has_models || current == model)) out += line + "\n";
  }
  return out;
}

// The mmCIF atom rows of model `model` (the last field) without their
// serial id (the second field), which runs on across models.
std::string cif_atoms(const std::string& text, int model) {
  // This relies on single blanks around the id and none at the end of the row. In "ATOM 7 C x 2"
  // the id starts at 5, the blank behind it is at 6 and the last blank at 10, so " C x" is kept.
  std::istringstream in(text);
  std::string out;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("ATOM ", 0) != 0) continue;
    const std::size_t last = line.find_last_of(' ');
    if (std::stoi(line.substr(last + 1)) != model) continue;
    const std::size_t id_end = line.find(' ', 5);
    out += line.substr(id_end, last - id_end) + "\n";
  }
  return out;
}

// The viewer files keep their names and hold all three models, while the table gets a number per
// model. Each part is compared with the single run of the same seed, once with one stage and once
// with two.
TEST(Ensemble, OneViewerFileHoldsEveryModelAndEachModelHasItsTable) {
  for (const char* res : {"1", "0.25"}) {
    SCOPED_TRACE(std::string("-res ") + res);
    const std::vector<std::string> outputs = {"-pdb", "e.pdb", "-cif", "e.cif", "-table", "t.tsv", "-chrom", "chr1"};
    std::vector<std::string> args = {"-i", example_contacts_path(), "-res", res, "-o", "s.txt", "-models", "3",
                                     "-threads", "3", "-seed", "4"};
    args.insert(args.end(), outputs.begin(), outputs.end());
    const RunResult ensemble = run_tool(args);
    ASSERT_EQ(ensemble.status, 0) << ensemble.out;
    EXPECT_FALSE(ensemble.has_file("t.tsv"));
    const std::string pdb = ensemble.file("e.pdb"), cif = ensemble.file("e.cif");
    for (int k = 1; k <= 3; ++k) {
      // The ensemble starts at seed 4, so model k has seed 4 + k - 1 = 3 + k.
      std::vector<std::string> single_args = {"-i", example_contacts_path(), "-res", res, "-o", "s.txt",
                                              "-seed", std::to_string(3 + k)};
      single_args.insert(single_args.end(), outputs.begin(), outputs.end());
      const RunResult single = run_tool(single_args);
      ASSERT_EQ(single.status, 0) << single.out;
      EXPECT_EQ(ensemble.file("t." + std::to_string(k) + ".tsv"), single.file("t.tsv")) << k;
      EXPECT_EQ(pdb_atoms(pdb, k), pdb_atoms(single.file("e.pdb"), 1)) << k;
      // Two empty strings would compare equal, so the rows must first be shown to exist.
      EXPECT_FALSE(cif_atoms(cif, k).empty());
      EXPECT_EQ(cif_atoms(cif, k), cif_atoms(single.file("e.cif"), 1)) << k;
    }
    EXPECT_TRUE(cif_atoms(cif, 4).empty());
    EXPECT_EQ(pdb.find("MODEL        4"), std::string::npos);
  }
}

// Here model 2's table name is taken by a folder. The message has to name the numbered file, not
// the t.tsv of the command line, and model 1's table may not be left behind.
TEST(Ensemble, AModelTableThatCannotBeWrittenStopsTheRunBeforeTheWork) {
  const RunResult r = run_tool({"-i", example_contacts_path(), "-res", "1", "-seed", "1", "-o", "s.txt", "-models", "2",
                                "-table", "t.tsv"},
                               {{"t.2.tsv/inside", ""}});
  EXPECT_EQ(r.out, "Unable to open the output file t.2.tsv\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(r.has_file("delta_matrix_out"));
  EXPECT_FALSE(r.has_file("t.1.tsv"));
}

TEST(Ensemble, AFailingModelEndsTheRunAfterTheLinesBeforeIt) {
  // Model 2's bead table opens (a link to /dev/full) but cannot be written.
  const std::string dir = std::filesystem::path(temp_file("", "unused")).parent_path().string();
  // Opening /dev/full succeeds and writing to it fails with "no space left", so the check before
  // the work passes and the failure comes only while model 2 writes its table.
  ASSERT_EQ(symlink("/dev/full", (dir + "/t.2.tsv").c_str()), 0);
  const std::vector<std::string> args = {"-i", example_contacts_path(), "-res", "1", "-seed", "5", "-o", "s.txt",
                                         "-table", "t.tsv"};
  // One thread fixes the order: model 2 fails before model 3 is taken up. With more threads model
  // 3 could already be running, and the check for s.3.txt would depend on timing.
  std::vector<std::string> ensemble_args = args;
  for (const char* word : {"-models", "3", "-threads", "1"}) ensemble_args.push_back(word);
  const RunResult r = run_tool_in(dir, ensemble_args);
  EXPECT_EQ(r.status, 1);
  // These single runs leave out -table, so they finish and provide the lines the two models should
  // print.
  const RunResult first = run_tool({"-i", example_contacts_path(), "-res", "1", "-seed", "5", "-o", "s.txt"});
  const RunResult second = run_tool({"-i", example_contacts_path(), "-res", "1", "-seed", "6", "-o", "s.txt"});
  // The shared lines, model 1's block, model 2's lines up to its bead table,
  // its message; model 3 is never begun and nothing sums the ensemble up.
  const std::string second_lines = lines_from(second.out, 3);
  // The table is written before the closing "1000 kb structure has been generated" line, so model
  // 2's block is cut where that line starts and the error message follows.
  const std::string expected =
      first_lines(first.out, 3) + "Building 3 models from seeds 5 to 7, 1 at a time.\n" +
      "Model 1, seed 5, structure file s.1.txt:\n" + lines_from(first.out, 3) +
      "Model 2, seed 6, structure file s.2.txt:\n" +
      second_lines.substr(0, second_lines.rfind("1000 kb structure has been generated\n")) +
      "Unable to write the output file t.2.tsv completely! Is the disk full?\n";
  EXPECT_EQ(r.out, expected);
  EXPECT_TRUE(r.has_file("t.1.tsv"));
  EXPECT_FALSE(r.has_file("s.3.txt"));
  EXPECT_FALSE(r.has_file("s.ensemble.tsv"));
}

TEST(Ensemble, EachModelHasItsReport) {
  const RunResult r = run_tool({"-i", example_contacts_path(), "-res", "1", "-seed", "2", "-o", "s.txt", "-models",
                                "2", "-report", "r.json"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_FALSE(r.has_file("r.json"));
  for (const char* name : {"r.1.json", "r.2.json"}) {
    EXPECT_EQ(r.file(name).rfind("{", 0), 0u) << name;
    EXPECT_NE(r.out.find(std::string("Quality report written to ") + name + "\n"), std::string::npos) << name;
  }
  // Model 2's report belongs to model 2's block.
  EXPECT_LT(r.out.find("Model 2, seed 3"), r.out.find("Quality report written to r.2.json"));
  EXPECT_GT(r.out.find("Model 2, seed 3"), r.out.find("Quality report written to r.1.json"));
}

}  // namespace
