// Tests of interrupts through the built tool: SIGINT or SIGTERM at each stage
// of a real run (the cooling, the expansion, the fine-tuning; the cooling of
// a single-stage run) stops it after the current move, writes the structure
// of that moment whole, prints one line saying so and exits 130 or 143; a
// second signal, or one before the annealing, ends it at once without
// leaving a partial file.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/input_files.h"
#include "support/live_run.h"
#include "support/run_binary.h"

namespace fs = std::filesystem;

namespace {

std::string fresh_dir() { return fs::path(temp_file("", "placeholder")).parent_path().string(); }

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Every line of a fine-structure file: its index from 0, eight blanks, three numbers.
void expect_fine_structure(const std::string& text, std::size_t beads) {
  const std::vector<std::string> lines = lines_of(text);
  ASSERT_EQ(lines.size(), beads);
  ASSERT_EQ(text.back(), '\n');
  for (std::size_t k = 0; k < lines.size(); k += lines.size() / 50 + 1) {
    std::istringstream in(lines[k]);
    std::size_t index;
    double x, y, z;
    ASSERT_TRUE(in >> index >> x >> y >> z) << lines[k];
    EXPECT_EQ(index, k);
    const std::size_t digits = std::to_string(k).size();
    EXPECT_EQ(lines[k].compare(digits, 8, "        "), 0) << lines[k];
    EXPECT_NE(lines[k][digits + 8], ' ') << lines[k];
  }
}

// The files in `dir` other than the placeholder: no temporary is left.
std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  for (const fs::directory_entry& e : fs::directory_iterator(dir))
    if (e.path().filename() != "placeholder") names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

TEST(Interrupt, EachStageStopsAfterItsMoveAndWritesTheStructureOfThatMoment) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    const char* stage_line;  // the run's line after which the signal goes
    int signal;
    const char* stage;  // as the stop line names it
    std::size_t beads;  // lines of the structure file
    bool fine_layout;
  };
  const Case cases[] = {
      {"two stages, the cooling", {"-res", "0.001", "-times", "50"}, "Cooling started.", SIGINT,
       "the cooling (the 500 kb structure)", 499, true},
      {"two stages, the expansion", {"-res", "0.001", "-times", "50"}, "Expanding the beads", SIGTERM, "the expansion",
       249222, true},
      {"two stages, the fine-tuning", {"-res", "0.001", "-times", "50"}, "Fine-tuning started.", SIGINT,
       "the fine-tuning", 249222, true},
      {"one stage at 0.5 Mb, the cooling", {"-res", "0.5", "-t", "1e6"}, "Cooling started.", SIGTERM, "the cooling",
       499, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = fresh_dir();
    std::vector<std::string> args = {"-i", example_contacts_path(), "-seed", "7", "-o", "s.txt"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    LiveRun run(dir, args);
    ASSERT_TRUE(run.wait_for_output(c.stage_line)) << run.out();
    run.signal(c.signal);
    const int status = run.wait();
    EXPECT_EQ(status, 128 + c.signal) << run.out();
    EXPECT_EQ(run.err(), "");
    const std::vector<std::string> lines = lines_of(run.out());
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), std::string("Stopped by ") + (c.signal == SIGINT ? "SIGINT" : "SIGTERM") + " during " +
                                c.stage + ": the structure of that moment has been written to s.txt");
    EXPECT_EQ(run.out().find("has been generated\n"), std::string::npos);
    EXPECT_EQ(names_in(dir), (std::vector<std::string>{"delta_matrix_out", "s.txt"}));
    const std::string structure = file_bytes(dir + "/s.txt");
    if (c.fine_layout) {
      expect_fine_structure(structure, c.beads);
    } else {
      EXPECT_EQ(lines_of(structure).size(), c.beads);
      EXPECT_EQ(lines_of(structure)[0].size(), 24u);
    }
    fs::remove_all(dir);
  }
}

// A genome stopped in its folds at 4 Mb writes the 1 Mb chains expanded from
// the best fold so far, chromosome by chromosome.
TEST(Interrupt, AGenomeStoppedInItsFirstFoldsWritesTheExpandedChains) {
  std::vector<std::pair<std::string, long long>> sizes;
  long long megabases = 0;
  for (int c = 1; c <= 20; ++c) {
    sizes.emplace_back("chr" + std::to_string(c), 100);
    megabases += 100;
  }
  const std::string dir = fresh_dir();
  std::ofstream(dir + "/g.pairs") << genome_pairs(sizes, 20000);
  LiveRun run(dir, {"-i", "g.pairs", "-chrom", "all", "-counts", "1", "-res", "0.5", "-seed", "7", "-o", "s.txt"});
  ASSERT_TRUE(run.wait_for_output("Mb resolution is folded 32 times")) << run.out();
  run.signal(SIGINT);
  EXPECT_EQ(run.wait(), 128 + SIGINT) << run.out();
  const std::vector<std::string> lines = lines_of(run.out());
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "Stopped by SIGINT during the folds at 4 Mb (the 1 Mb structure expanded from the best): the "
                          "structure of that moment has been written to s.txt");
  const std::vector<std::string> beads = lines_of(file_bytes(dir + "/s.txt"));
  ASSERT_EQ(static_cast<long long>(beads.size()), megabases);
  EXPECT_EQ(beads.front().rfind("chr1 1 ", 0), 0u) << beads.front();
  EXPECT_EQ(beads.back().rfind("chr20 100 ", 0), 0u) << beads.back();
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{"g.pairs", "s.txt"}));
  fs::remove_all(dir);
}

// A count fit stopped in its coarsest level writes the chain expanded to
// every bead.
TEST(Interrupt, ACountFitStoppedInItsLevelsWritesEveryBead) {
  const std::string dir = fresh_dir();
  LiveRun run(dir, {"-i", example_contacts_path(), "-res", "0.5", "-counts", "1", "-t", "1e6", "-seed", "7", "-o",
                    "s.txt"});
  ASSERT_TRUE(run.wait_for_output("Annealing 125 beads on counts summed by 4.")) << run.out();
  run.signal(SIGINT);
  EXPECT_EQ(run.wait(), 128 + SIGINT) << run.out();
  EXPECT_EQ(run.err(), "");
  const std::vector<std::string> lines = lines_of(run.out());
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "Stopped by SIGINT during the cooling: the structure of that moment has been written to s.txt");
  EXPECT_EQ(run.out().find("Annealing 499 beads"), std::string::npos);
  EXPECT_EQ(lines_of(file_bytes(dir + "/s.txt")).size(), 499u);
  fs::remove_all(dir);
}

// A second signal during the writing of the last output ends the run at
// once: the structure file is absent or the whole file, never a part, and
// no temporary stays behind. The old file keeps its bytes when the new one
// was not put in place.
TEST(Interrupt, ASecondSignalEndsTheRunAtOnceLeavingNoPartialFile) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    SCOPED_TRACE(attempt);
    const std::string dir = fresh_dir();
    std::ofstream(dir + "/s.txt") << "old bytes\n";
    LiveRun run(dir, {"-i", example_contacts_path(), "-seed", "7", "-o", "s.txt", "-res", "0.001", "-times", "50"});
    ASSERT_TRUE(run.wait_for_output("Fine-tuning started.")) << run.out();
    run.signal(SIGTERM);
    run.signal(SIGTERM);
    EXPECT_EQ(run.wait(), 143);
    EXPECT_EQ(run.err(), "");
    EXPECT_EQ(names_in(dir), (std::vector<std::string>{"delta_matrix_out", "s.txt"}));
    const std::string structure = file_bytes(dir + "/s.txt");
    if (structure != "old bytes\n") expect_fine_structure(structure, 249222);
    fs::remove_all(dir);
  }
}

// A stopped ensemble writes the structures of the models it had begun and
// nothing for the others: their earlier files keep their bytes.
TEST(Interrupt, AStoppedEnsembleWritesNothingForModelsNotBegun) {
  const std::string dir = fresh_dir();
  for (const char* name : {"/e.1.txt", "/e.2.txt", "/e.3.txt"}) std::ofstream(dir + name) << "old bytes\n";
  LiveRun run(dir, {"-i", example_contacts_path(), "-seed", "7", "-o", "e.txt", "-res", "0.001", "-times", "50",
                    "-models", "3", "-threads", "1"});
  ASSERT_TRUE(run.wait_for_output("at a time.")) << run.out();
  // The first model is under way once the delta matrix is there.
  while (!fs::exists(dir + "/delta_matrix_out")) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  run.signal(SIGINT);
  EXPECT_EQ(run.wait(), 130);
  EXPECT_EQ(run.err(), "");
  EXPECT_EQ(file_bytes(dir + "/e.2.txt"), "old bytes\n");
  EXPECT_EQ(file_bytes(dir + "/e.3.txt"), "old bytes\n");
  if (file_bytes(dir + "/e.1.txt") != "old bytes\n") {
    // The signal came in the first model's annealing: it says so.
    EXPECT_NE(run.out().find("Model 2, seed 8: not started, the run being stopped by SIGINT; no file written\n"),
              std::string::npos)
        << run.out();
  }
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{"delta_matrix_out", "e.1.txt", "e.2.txt", "e.3.txt"}));
  fs::remove_all(dir);
}

// Before the annealing there is no structure: a signal while the delta
// matrix is computed ends the run at once, with nothing written after the
// line of that step, no delta matrix and no structure file.
TEST(Interrupt, BeforeTheAnnealingASignalEndsTheRunAtOnce) {
  const std::string dir = fresh_dir();
  LiveRun run(dir, {"-i", example_contacts_path(), "-seed", "7", "-o", "s.txt", "-res", "0.05", "-stages", "1"});
  const std::string step = "Reading Hi-C data and generating the delta matrix.\n";
  ASSERT_TRUE(run.wait_for_output(step)) << run.out();
  run.signal(SIGINT);
  EXPECT_EQ(run.wait(), 130);
  EXPECT_EQ(run.err(), "");
  EXPECT_EQ(run.out().substr(run.out().size() - step.size()), step);
  EXPECT_EQ(names_in(dir), std::vector<std::string>{});
  fs::remove_all(dir);
}

// A stopped run writes its -report too, whole, of the chain it wrote: the
// 500 kb chain when stopped in the cooling, the fine chain after; the stop
// line stays the run's last and only line about its files.
TEST(Interrupt, AStoppedRunWritesTheReportOfThatMoment) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    const char* stage_line;
    const char* beads;  // the report's bead count
  };
  const Case cases[] = {
      {"one stage, the cooling", {"-res", "0.5", "-t", "1e6", "-counts", "1"}, "Cooling started.", "\"beads\": 499,"},
      {"two stages, the cooling", {"-res", "0.001", "-times", "50"}, "Cooling started.", "\"beads\": 499,"},
      {"two stages, the fine-tuning", {"-res", "0.25", "-times", "100000"}, "Fine-tuning started.",
       "\"beads\": 997,"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = fresh_dir();
    std::vector<std::string> args = {"-i", example_contacts_path(), "-seed", "7", "-o", "s.txt", "-report", "r.json"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    LiveRun run(dir, args);
    ASSERT_TRUE(run.wait_for_output(c.stage_line)) << run.out();
    run.signal(SIGINT);
    EXPECT_EQ(run.wait(), 130) << run.out();
    EXPECT_EQ(run.err(), "");
    EXPECT_EQ(run.out().find("Quality report written"), std::string::npos);
    EXPECT_EQ(lines_of(run.out()).back().rfind("Stopped by SIGINT during ", 0), 0u);
    // A count run writes no delta matrix.
    std::vector<std::string> files = {"delta_matrix_out", "r.json", "s.txt"};
    if (std::find(c.args.begin(), c.args.end(), "-counts") != c.args.end()) files.erase(files.begin());
    EXPECT_EQ(names_in(dir), files);
    const std::string report = file_bytes(dir + "/r.json");
    EXPECT_EQ(report.rfind("{\n", 0), 0u);
    EXPECT_EQ(report.substr(report.size() - 2), "}\n");
    EXPECT_NE(report.find(c.beads), std::string::npos) << report.substr(0, 200);
    fs::remove_all(dir);
  }
}
