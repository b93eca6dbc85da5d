// Tests of the two-stage run (-res below 0.5) through the built tool: the
// target-resolution line and the order of the messages, "delta_matrix_out"
// at 500 kb, the fine-structure file layout, the -times rule, repeatability
// under -seed, and the output path checked before the annealing and written
// with every error seen.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_binary.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Bead count of a contacts file at `res`: the largest number anywhere in it,
// over the bin size, plus one.
int naive_bead_count(const std::string& path, double res) {
  std::ifstream in(path);
  double largest = 0, v;
  while (in >> v) largest = std::max(largest, std::trunc(v));
  return static_cast<int>(largest / (res * 1000000.0) + 1.0);
}

// 21 bins at 0.5 Mb, 41 at 0.25 Mb, 101 at 0.1 Mb.
const char* const kTinyContacts =
    "0\t10000000\n"
    "600000\t1700000\n"
    "1200000\t2100000\n"
    "2600000\t3900000\n"
    "3100000\t3600000\n"
    "4400000\t5200000\n"
    "5000000\t9000000\n"
    "5800000\t6400000\n"
    "6900000\t8100000\n"
    "7300000\t7900000\n"
    "8600000\t9500000\n"
    "250000\t4700000\n";

std::map<std::string, std::string> tiny_files() { return {{"tiny.txt", kTinyContacts}}; }

const std::string kExpanding =
    "A structure at 500 kb resolution has been generated. Expanding the beads for a high-resolution structure.";
const std::string kTuningDone = "Fine-tuning is done. High-resolution structure has been successfully generated.";
const std::string kOpenError = "Unable to open the output the cost file ";

// The expansion message for a fine bead count, with any fallback count.
std::regex expansion_line(int fine_count) {
  return std::regex(
      "[0-9]+ out of " + std::to_string(fine_count) +
      "segments cannot be expanded using the preferred approach due to no enough space for newly-added "
      "high-resolution beads\\. Usually this is OK; and you do not need to anything\\. But if you want, you can "
      "slightly increase the expansion index by -e parameter\\. The current expansion index is 0\\.12\\.");
}

// Checks the fine-structure layout and returns the coordinates of each line.
std::vector<std::vector<double>> fine_structure(const std::string& text, int expected_lines) {
  std::vector<std::vector<double>> beads;
  const std::regex layout("([0-9]+)        (\\S+) (\\S+) (\\S+)");
  EXPECT_TRUE(text.empty() || text.back() == '\n');
  std::vector<std::string> lines = lines_of(text);
  EXPECT_EQ(static_cast<int>(lines.size()), expected_lines);
  for (std::size_t k = 0; k < lines.size(); ++k) {
    std::smatch m;
    if (!std::regex_match(lines[k], m, layout)) {
      ADD_FAILURE() << "line " << k << " is \"" << lines[k] << "\"";
      break;
    }
    EXPECT_EQ(m[1].str(), std::to_string(k));
    beads.push_back({std::stod(m[2].str()), std::stod(m[3].str()), std::stod(m[4].str())});
  }
  return beads;
}

// Each of `messages` appears as a whole line, in this order.
void expect_lines_in_order(const std::vector<std::string>& lines, const std::vector<std::string>& messages) {
  std::size_t at = 0;
  for (const std::string& message : messages) {
    while (at < lines.size() && lines[at] != message) ++at;
    ASSERT_LT(at, lines.size()) << "missing, or out of order: " << message;
    ++at;
  }
}

TEST(TwoStageRun, QuarterMegabaseOnTheSample) {
  const std::string sample = example_contacts_path();
  const int coarse = naive_bead_count(sample, 0.5), fine = naive_bead_count(sample, 0.25);
  ASSERT_EQ(coarse, 499);
  RunResult r = run_tool({"-i", sample, "-res", "0.25", "-seed", "11", "-o", "fine.txt"});
  ASSERT_EQ(r.status, 0) << r.out;
  const std::vector<std::string> lines = lines_of(r.out);
  ASSERT_GE(lines.size(), 10u);
  EXPECT_EQ(lines[0], "Target resolution: 0.25 Mb. A structure at 500 kb resolution with 499 beads will be "
                      "generated first and then extended to " +
                          std::to_string(fine) + " beads.");
  EXPECT_EQ(lines[1], "Reading Hi-C data and generating the delta matrix.");
  EXPECT_EQ(lines[2], "Generating 500 kb structure.");
  expect_lines_in_order(lines, {"Generating 500 kb structure.", "Initialization of the 3D structure started.",
                                "Cooling started.", "Temperature: 10", kExpanding});
  // The run ends with the expansion and the fine-tuning, nothing between.
  const std::size_t n = lines.size();
  EXPECT_EQ(lines[n - 5], kExpanding);
  EXPECT_TRUE(std::regex_match(lines[n - 4], expansion_line(fine))) << lines[n - 4];
  EXPECT_EQ(lines[n - 3], "Fine-tuning started.");
  EXPECT_EQ(lines[n - 2], "Temperature:0.1");
  EXPECT_EQ(lines[n - 1], kTuningDone);
  EXPECT_EQ(r.out.back(), '\n');

  fine_structure(r.file("fine.txt"), fine);

  // "delta_matrix_out" holds the 500 kb matrix: one line of 499 values per bead.
  const std::vector<std::string> delta = lines_of(r.file("delta_matrix_out"));
  ASSERT_EQ(delta.size(), 499u);
  for (const std::string& row : {delta.front(), delta.back()}) {
    std::istringstream in(row);
    int values = 0;
    for (double v; in >> v;) ++values;
    EXPECT_EQ(values, 499);
    EXPECT_EQ(row.back(), ' ');
  }
}

TEST(TwoStageRun, TenthMegabaseNamesBothBeadCounts) {
  const std::string sample = example_contacts_path();
  RunResult r = run_tool({"-i", sample, "-res", "0.1", "-seed", "4", "-times", "0", "-o", "fine.txt"});
  ASSERT_EQ(r.status, 0) << r.out;
  const int fine = naive_bead_count(sample, 0.1);
  EXPECT_EQ(lines_of(r.out).front(), "Target resolution: 0.1 Mb. A structure at 500 kb resolution with 499 beads will "
                                     "be generated first and then extended to " +
                                         std::to_string(fine) + " beads.");
  fine_structure(r.file("fine.txt"), fine);
}

TEST(TwoStageRun, SameSeedGivesTheSameBytes) {
  const std::vector<std::string> args = {"-i", example_contacts_path(), "-res", "0.25", "-seed", "23", "-o", "f"};
  RunResult a = run_tool(args), b = run_tool(args);
  ASSERT_EQ(a.status, 0) << a.out;
  ASSERT_EQ(b.status, 0) << b.out;
  EXPECT_EQ(a.out, b.out);
  EXPECT_EQ(a.file("f"), b.file("f"));
  EXPECT_EQ(a.file("delta_matrix_out"), b.file("delta_matrix_out"));
}

// "delta_matrix_out" of the tiny file holds its 21-bin matrix at 500 kb,
// recomputed here entry by entry.
TEST(TwoStageRun, DeltaFileIsTheCoarseMatrix) {
  RunResult r = run_tool({"-i", "tiny.txt", "-res", "0.1", "-seed", "1", "-o", "fine.txt"}, tiny_files());
  ASSERT_EQ(r.status, 0) << r.out;
  const int n = 21;
  int c[n][n] = {};
  {
    std::istringstream in(kTinyContacts);
    for (double p, q; in >> p >> q;) {
      int a = static_cast<int>(p / 500000.0), b = static_cast<int>(q / 500000.0);
      if (a != b) c[a][b] = c[b][a] = 1;
    }
  }
  std::string expected;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      double v = 0.0;
      if (i != j && c[i][j] == 0) {
        for (int p = 0; p < n; ++p)
          for (int q = 0; q < n; ++q)
            if (c[p][q] == 1) v += std::exp(-(((p - i) * (p - i) + (q - j) * (q - j)) / 2.0));
        v = std::min(v, 1.0);
      }
      char text[64];
      std::snprintf(text, sizeof text, "%g ", v);
      expected += text;
    }
    expected += "\n";
  }
  EXPECT_EQ(r.file("delta_matrix_out"), expected);
  fine_structure(r.file("fine.txt"), 101);
}

TEST(TwoStageRun, TimesSetsTheNumberOfFineTuningMoves) {
  auto run = [](const std::string& times) {
    RunResult r = run_tool({"-i", "tiny.txt", "-res", "0.25", "-seed", "8", "-times", times, "-o", "fine.txt"},
                           tiny_files());
    EXPECT_EQ(r.status, 0) << "-times " << times << ": " << r.out;
    return r;
  };
  RunResult zero = run("0"), negative = run("-3"), two = run("2"), two_point_nine = run("2.9");
  // Without moves the expanded chain is written as it is.
  EXPECT_EQ(zero.out, negative.out);
  EXPECT_EQ(zero.file("fine.txt"), negative.file("fine.txt"));
  const std::vector<std::string> lines = lines_of(zero.out);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "Temperature:0.1");
  EXPECT_EQ(lines.back(), kTuningDone);
  // The copies of the 500 kb beads (every other fine bead at 0.25 Mb) are
  // still lattice points scaled by 2 x 0.12 = 0.24.
  std::vector<std::vector<double>> beads = fine_structure(zero.file("fine.txt"), 41);
  for (std::size_t k = 0; k < beads.size(); k += 2)
    for (double v : beads[k]) EXPECT_NEAR(v / 0.24, std::round(v / 0.24), 1e-6) << "bead " << k;
  // -times is a whole number of moves per bead: 2.9 moves like 2.
  EXPECT_EQ(two.file("fine.txt"), two_point_nine.file("fine.txt"));
  EXPECT_NE(two.file("fine.txt"), zero.file("fine.txt")) << "two moves per bead changed nothing";
  fine_structure(two.file("fine.txt"), 41);
}

TEST(TwoStageRun, FineTuningTemperatureComesFromT2) {
  RunResult r = run_tool({"-i", "tiny.txt", "-res", "0.25", "-seed", "2", "-t2", "0.35", "-o", "f"}, tiny_files());
  ASSERT_EQ(r.status, 0) << r.out;
  std::vector<std::string> lines = lines_of(r.out);
  expect_lines_in_order(lines, {"Fine-tuning started.", "Temperature:0.35", kTuningDone});
}

struct UnwritableCase {
  const char* name;
  const char* output;  // relative to the run directory
  std::map<std::string, std::string> files;
};

TEST(TwoStageRun, UnwritableOutputStopsTheRunBeforeTheAnnealing) {
  const UnwritableCase cases[] = {
      {"missing directory", "missing/fine.txt", {}},
      {"an existing directory", "folder", {{"folder/inside.txt", "x"}}},
      {"below a regular file", "plain.txt/fine.txt", {{"plain.txt", "x"}}},
  };
  for (const UnwritableCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::map<std::string, std::string> files = tiny_files();
    files.insert(c.files.begin(), c.files.end());
    RunResult r = run_tool({"-i", "tiny.txt", "-res", "0.25", "-seed", "3", "-o", c.output}, files);
    EXPECT_EQ(r.status, 1);
    ASSERT_GE(r.out.size(), kOpenError.size());
    EXPECT_EQ(r.out.substr(r.out.size() - kOpenError.size()), kOpenError) << r.out;
    EXPECT_EQ(r.out.find("Initialization of the 3D structure started."), std::string::npos) << r.out;
    EXPECT_FALSE(r.has_file("missing"));
  }
}

TEST(TwoStageRun, EarlyCheckLeavesAnExistingOutputAlone) {
  const std::string old_contents = std::string(200000, 'o') + "\n";
  {
    // The run fails later ("delta_matrix_out" is a directory): the file keeps its bytes.
    std::map<std::string, std::string> files = tiny_files();
    files["fine.txt"] = old_contents;
    files["delta_matrix_out/blocker"] = "";
    RunResult r = run_tool({"-i", "tiny.txt", "-res", "0.25", "-seed", "3", "-o", "fine.txt"}, files);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_EQ(r.out.find(kOpenError), std::string::npos) << r.out;
    EXPECT_EQ(r.file("fine.txt"), old_contents);
  }
  {
    // The run succeeds: the file holds the structure and nothing of before.
    std::map<std::string, std::string> files = tiny_files();
    files["fine.txt"] = old_contents;
    RunResult r = run_tool({"-i", "tiny.txt", "-res", "0.25", "-seed", "3", "-o", "fine.txt"}, files);
    ASSERT_EQ(r.status, 0) << r.out;
    fine_structure(r.file("fine.txt"), 41);
  }
}

TEST(TwoStageRun, WriteErrorIsReported) {
  const std::string dir = fs::path(temp_file("")).parent_path().string();
  const std::string link = dir + "/full.txt";
  ASSERT_EQ(::symlink("/dev/full", link.c_str()), 0);
  RunResult r = run_tool({"-i", "tiny.txt", "-res", "0.25", "-seed", "3", "-o", link}, tiny_files());
  EXPECT_EQ(r.status, 1);
  const std::size_t done = r.out.find(kTuningDone + "\n");
  ASSERT_NE(done, std::string::npos) << r.out;
  const std::string tail = r.out.substr(done + kTuningDone.size() + 1);
  EXPECT_EQ(tail.rfind("Unable to write the output file ", 0), 0u) << tail;
  EXPECT_NE(tail.find(link), std::string::npos) << tail;
  EXPECT_EQ(tail.back(), '\n');
  fs::remove(link);
}

// A symbolic link to a file that does not exist yet is a path that the
// final write can create: the early check must not refuse it.
TEST(TwoStageRun, LinkToAFileNotYetCreatedIsWritable) {
  const std::string dir = fs::path(temp_file("")).parent_path().string();
  const std::string target = dir + "/target.txt", link = dir + "/link.txt";
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  RunResult r = run_tool({"-i", "tiny.txt", "-res", "0.25", "-seed", "3", "-o", link}, tiny_files());
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out.find(kOpenError), std::string::npos) << r.out;
  if (r.status == 0) {
    std::ifstream in(target, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    fine_structure(text.str(), 41);
  }
  fs::remove(link);
  fs::remove(target);
}

}  // namespace

namespace {

// Both readings of the file are made in one pass, but each still fails in
// its turn: the coarse reading and its checks first, then the fine one.
TEST(TwoStageRun, TheFineReadingFailsAfterTheCoarseChecks) {
  struct Case {
    const char* what;
    const char* contents;
    const char* res;
    const char* message;  // the whole of standard output
  };
  const Case cases[] = {
      {"the fine bins overflow", "0 10\n0 2000000000\n", "5e-7",
       "File :< c.txt >has a position whose bin number a 32-bit integer cannot hold on line 2\n"},
      {"a single coarse bead comes first", "0 300000\n", "1e-10",
       "File :< c.txt >gives a single bead at 0.5 Mb, the first stage of a two-stage run at 1e-10 Mb: there is "
       "nothing to fold there; -stages 1 folds at 1e-10 Mb in one stage\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunResult r = run_tool({"-i", "c.txt", "-res", c.res}, {{"c.txt", c.contents}});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, c.message);
    EXPECT_FALSE(r.has_file("delta_matrix_out"));
  }
}

}  // namespace
