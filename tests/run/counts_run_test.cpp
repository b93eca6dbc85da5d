// Tests of the tool with the count cost and the quality report, end to end:
// seeded -counts 1 runs repeat byte for byte (single stage and two stage),
// the cooling prints its cost lines, -report adds its file and one line and
// changes nothing else, a report that cannot be written ends the run, and a
// two-stage run whose coarse chain is too short to hold a fold, or whose fine
// chain is short, grows its fine chain afresh; a chain of many beads folds in
// levels, on the lattice, as closely to its counts as in one level; a
// two-stage run with -balance fit fits both of its readings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/input_files.h"
#include "support/run_binary.h"

namespace {

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    out.push_back(text.substr(start, end - start));
  return out;
}

// The number after `"name": ` in a report.
double report_figure(const std::string& report, const std::string& name) {
  const std::size_t at = report.find("\"" + name + "\": ");
  if (at == std::string::npos) return -1.0;
  return std::stod(report.substr(at + name.size() + 4));
}

// A small chromosome with counts in a third column.
std::string counted_contacts() {
  std::string text;
  for (int i = 0; i < 30; ++i)
    for (int j = i + 1; j < 30; j += 1 + (i + j) % 3)
      text += std::to_string(i * 1000000 + 10) + "\t" + std::to_string(j * 1000000 + 20) + "\t" +
              std::to_string(1 + 600 / ((j - i) * (j - i))) + "\n";
  return text;
}

TEST(CountsRun, SeededRunsRepeatByteForByte) {
  const std::string sample = example_contacts_path();
  const std::vector<std::vector<std::string>> runs = {
      {"-i", "counts.txt", "-res", "1", "-counts", "1", "-seed", "4", "-o", "s.txt"},
      {"-i", sample, "-res", "1", "-counts", "1", "-alpha", "2", "-seed", "5", "-o", "s.txt"},
      {"-i", sample, "-res", "0.1", "-counts", "1", "-w0", "0.01", "-seed", "6", "-o", "s.txt"},
      {"-i", sample, "-res", "0.5", "-counts", "1", "-seed", "8", "-o", "s.txt"},
      // Two stages, each reading's visibilities fitted.
      {"-i", "counts.txt", "-res", "0.25", "-counts", "1", "-balance", "fit", "-seed", "4", "-o", "s.txt"},
  };
  for (const auto& args : runs) {
    SCOPED_TRACE(args[1] + " " + args[3]);
    const RunResult a = run_tool(args, {{"counts.txt", counted_contacts()}});
    const RunResult b = run_tool(args, {{"counts.txt", counted_contacts()}});
    ASSERT_EQ(a.status, 0) << a.out;
    EXPECT_EQ(a.out, b.out);
    EXPECT_EQ(a.err, "");
    EXPECT_FALSE(a.file("s.txt").empty());
    EXPECT_EQ(a.file("s.txt"), b.file("s.txt"));
    EXPECT_EQ(a.file("delta_matrix_out"), b.file("delta_matrix_out"));
    // The count cost's cooling prints each level's cost.
    EXPECT_NE(a.out.find("; Cost: "), std::string::npos);
    if (std::find(args.begin(), args.end(), "fit") != args.end()) {
      const std::vector<std::string> lines = lines_of(a.out);
      ASSERT_FALSE(lines.empty());
      EXPECT_EQ(lines[0].rfind("Balancing: fit; masked beads (no weight, chain links only): ", 0), 0u) << lines[0];
      EXPECT_NE(lines[0].find(" of 117 at 250 kb, "), std::string::npos) << lines[0];
      EXPECT_NE(lines[0].find(" of 59 at 500 kb"), std::string::npos) << lines[0];
    }
  }
}

TEST(CountsRun, CountsZeroIsTheDefaultRun) {
  const std::vector<std::string> args = {"-i", example_contacts_path(), "-res", "1", "-seed", "7", "-o", "s.txt"};
  std::vector<std::string> with_zero = args;
  with_zero.insert(with_zero.end(), {"-counts", "0", "-alpha", "3", "-w0", "5"});
  const RunResult plain = run_tool(args), zero = run_tool(with_zero);
  EXPECT_EQ(plain.out, zero.out);
  EXPECT_EQ(plain.file("s.txt"), zero.file("s.txt"));
  EXPECT_EQ(plain.file("delta_matrix_out"), zero.file("delta_matrix_out"));
}

TEST(CountsRun, TheDeltaMatrixOnlyWithDeltafile) {
  // A count run neither computes nor writes the delta matrix, which its cost
  // never reads; with -deltafile 1 it writes the default run's, and its
  // structure stays the same.
  const std::string sample = example_contacts_path();
  for (const char* res : {"1", "0.25"}) {
    SCOPED_TRACE(res);
    const std::vector<std::string> base = {"-i", sample, "-res", res, "-seed", "3", "-o", "s.txt"};
    std::vector<std::string> counts = base, with_file = base;
    counts.insert(counts.end(), {"-counts", "1"});
    with_file.insert(with_file.end(), {"-counts", "1", "-deltafile", "1"});
    const RunResult plain = run_tool(base), skipped = run_tool(counts), written = run_tool(with_file);
    ASSERT_EQ(skipped.status, 0) << skipped.out;
    EXPECT_FALSE(skipped.has_file("delta_matrix_out"));
    EXPECT_NE(skipped.out.find("Reading Hi-C data.\n"), std::string::npos);
    EXPECT_EQ(skipped.out.find("delta matrix"), std::string::npos);
    ASSERT_TRUE(written.has_file("delta_matrix_out"));
    EXPECT_EQ(written.file("delta_matrix_out"), plain.file("delta_matrix_out"));
    EXPECT_EQ(written.file("s.txt"), skipped.file("s.txt"));
  }
  const RunResult refused = run_tool({"-i", sample, "-counts", "1", "-deltafile", "2", "-o", "s.txt"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out, "The delta matrix file switch -deltafile must be 0 or 1; it is 2\n");
}

TEST(CountsRun, ReportAddsItsFileAndOneLine) {
  const std::string sample = example_contacts_path();
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-i", sample, "-res", "1", "-seed", "7", "-o", "s.txt"},
        std::vector<std::string>{"-i", sample, "-res", "1", "-counts", "1", "-seed", "7", "-o", "s.txt"},
        std::vector<std::string>{"-i", sample, "-res", "0.25", "-seed", "7", "-o", "s.txt"}}) {
    SCOPED_TRACE(args[3] + (args.size() > 8 ? " counts" : ""));
    std::vector<std::string> reported = args;
    reported.insert(reported.end(), {"-report", "sub/r.json"});
    const RunResult without = run_tool(args);
    const RunResult with = run_tool(reported, {{"sub/keep", ""}});
    ASSERT_EQ(with.status, 0) << with.out;
    EXPECT_EQ(with.out, without.out + "Quality report written to sub/r.json\n");
    EXPECT_EQ(with.file("s.txt"), without.file("s.txt"));
    const std::string report = with.file("sub/r.json");
    EXPECT_EQ(report.front(), '{');
    EXPECT_NE(report.find("\"spearman\": "), std::string::npos);
    EXPECT_NE(report.find("\"stratified_contact_auc\": "), std::string::npos);
    EXPECT_EQ(without.out.find("Quality report"), std::string::npos);
  }
}

TEST(CountsRun, ReportThatCannotBeWrittenEndsTheRun) {
  const RunResult r = run_tool({"-i", example_contacts_path(), "-res", "1", "-seed", "7", "-o", "s.txt", "-report",
                                "/nonexistent/dir/r.json"});
  EXPECT_EQ(r.status, 1);
  const std::vector<std::string> lines = lines_of(r.out);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "Unable to open the report file /nonexistent/dir/r.json");
  EXPECT_EQ(r.err, "");
  // Found before the work: no structure is left behind.
  EXPECT_FALSE(r.has_file("s.txt"));
}

TEST(CountsRun, TwoStageRunWithoutACoarseFoldGrowsItsFineChainAfresh) {
  // Yeast chromosome XI (667 kb) has 2 beads at 500 kb and 67 at 10 kb;
  // from the expansion of its 2 beads this seed ended at Sp3 0.964 and
  // Pearson 0.900, the continuous optimum of its counts has 0.983 and 0.968.
  const std::vector<std::string> args = {"-i",    cooler_test_file("yeast.10kb.cool"), "-chrom", "chrXI", "-res",
                                         "0.01",  "-counts", "1", "-seed", "2", "-o", "s.txt", "-report", "r.json"};
  const RunResult a = run_tool(args), b = run_tool(args);
  ASSERT_EQ(a.status, 0) << a.out;
  EXPECT_EQ(a.out, b.out);
  EXPECT_EQ(a.file("s.txt"), b.file("s.txt"));
  EXPECT_NE(a.out.find("The high-resolution structure grows afresh on its counts.\n"), std::string::npos);
  EXPECT_EQ(a.out.find("segments cannot be expanded"), std::string::npos);
  const std::vector<std::string> structure = lines_of(a.file("s.txt"));
  ASSERT_EQ(structure.size(), 67u);
  EXPECT_EQ(structure.back().rfind("66        ", 0), 0u);
  const std::string report = a.file("r.json");
  EXPECT_EQ(report_figure(report, "beads"), 67.0);
  EXPECT_GE(report_figure(report, "spearman"), 0.975);
  EXPECT_GE(report_figure(report, "pearson"), 0.95);

  // A coarse chain of 8 beads or more shapes a fine chain of more than
  // 2,048 beads through the expansion, and not one of fewer (the sample has
  // 499 beads at 500 kb, 2,493 at 100 kb and 998 at 250 kb).
  for (const char* res : {"0.1", "0.25"}) {
    SCOPED_TRACE(res);
    const RunResult run =
        run_tool({"-i", example_contacts_path(), "-res", res, "-counts", "1", "-seed", "6", "-o", "s.txt"});
    ASSERT_EQ(run.status, 0) << run.out;
    const bool expanded = std::string(res) == "0.1";
    EXPECT_EQ(run.out.find("Expanding the beads for a high-resolution structure.\n") != std::string::npos, expanded);
    EXPECT_EQ(run.out.find("grows afresh") != std::string::npos, !expanded);
    // The pair potential does not fine-tune an expanded count fit (it pulled
    // the fit off its counts); a fresh chain is fine-tuned and then settled.
    EXPECT_EQ(run.out.find("Fine-tuning started.\n") != std::string::npos, !expanded);
    EXPECT_EQ(run.out.find("Fine-tuning is done.") != std::string::npos, !expanded);
    EXPECT_NE(run.out.find("High-resolution structure has been successfully generated.\n"), std::string::npos);
  }
}

TEST(CountsRun, AChainOfManyBeadsFoldsInLevelsOnTheLattice) {
  // The sample has 499 beads at 500 kb: folded first as 125 beads on its
  // counts summed 4 x 4. Six seeds folded in one level gave Spearman 0.453
  // (standard deviation 0.005) and stratified AUC 0.682 (0.005); in levels
  // 0.456 (0.005) and 0.680 (0.009).
  const RunResult run = run_tool({"-i", example_contacts_path(), "-res", "0.5", "-counts", "1", "-seed", "3", "-o",
                                  "s.txt", "-report", "r.json"});
  ASSERT_EQ(run.status, 0) << run.out;
  const std::size_t coarse = run.out.find("\nAnnealing 125 beads on counts summed by 4.\n");
  ASSERT_NE(coarse, std::string::npos) << run.out;
  EXPECT_GT(run.out.find("\nAnnealing 499 beads on their counts.\n"), coarse);
  const std::vector<std::string> structure = lines_of(run.file("s.txt"));
  ASSERT_EQ(structure.size(), 499u);
  std::set<std::string> places;
  for (const std::string& line : structure) {
    std::istringstream in(line);
    double x, y, z;
    ASSERT_TRUE(in >> x >> y >> z) << line;
    EXPECT_TRUE(x == std::floor(x) && y == std::floor(y) && z == std::floor(z)) << line;
    places.insert(line);
  }
  EXPECT_EQ(places.size(), structure.size());  // no two beads on one lattice point
  const std::string report = run.file("r.json");
  EXPECT_GE(report_figure(report, "spearman"), 0.44);
  EXPECT_GE(report_figure(report, "stratified_contact_auc"), 0.66);

  // A chain of fewer than 400 beads folds in one level (250 at 1 Mb).
  const RunResult short_chain =
      run_tool({"-i", example_contacts_path(), "-res", "1", "-counts", "1", "-seed", "3", "-o", "s.txt"});
  ASSERT_EQ(short_chain.status, 0) << short_chain.out;
  EXPECT_EQ(short_chain.out.find("summed by"), std::string::npos);
}

}  // namespace
