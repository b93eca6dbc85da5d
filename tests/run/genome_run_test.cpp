// Tests of whole-genome runs end to end (-chrom all or a comma list, with
// -counts 1) on the cooler library's odd.4.cool (chr1, chr2, chr3 of 13, 27
// and 9 bins of 4 bp), in one stage and expanded from 1 Mb: the structure
// file lists each chromosome's beads in the order chosen, every bead on its
// own lattice point whatever its chain, seeded runs repeat; and the
// refusals, one line each.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "support/input_files.h"
#include "support/run_binary.h"

namespace {

struct Bead {
  std::string chrom;
  int number;
  double x, y, z;
};

std::vector<Bead> beads_of(const std::string& text) {
  std::vector<Bead> out;
  std::istringstream in(text);
  Bead b;
  while (in >> b.chrom >> b.number >> b.x >> b.y >> b.z) out.push_back(b);
  return out;
}

TEST(GenomeRun, EachChromosomeIsAChainOfItsOwnAndNoTwoBeadsShareAPoint) {
  const std::string cool = cooler_test_file("odd.4.cool");
  // Two stages (folded at 1 Mb, a bead per chromosome there, then expanded)
  // and one.
  struct Case {
    const char* chrom;
    const char* stages;
    std::vector<std::pair<std::string, int>> chains;  // in the order written
  } cases[] = {
      {"all", "2", {{"chr1", 13}, {"chr2", 27}, {"chr3", 9}}},
      {"chr3,chr1", "2", {{"chr3", 9}, {"chr1", 13}}},
      {"chr2,chr3,chr1", "1", {{"chr2", 27}, {"chr3", 9}, {"chr1", 13}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chrom);
    const std::vector<std::string> args = {"-i",   cool, "-chrom", c.chrom,  "-counts", "1", "-res", "4bp",
                                           "-stages", c.stages, "-seed", "3", "-o",  "g.txt"};
    const RunResult run = run_tool(args);
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("Chromosomes: " + std::to_string(c.chains.size()) + ", one chain each."), std::string::npos);
    const std::vector<Bead> beads = beads_of(run.file("g.txt"));
    std::size_t k = 0;
    for (const auto& [name, count] : c.chains)
      for (int number = 1; number <= count; ++number, ++k) {
        ASSERT_LT(k, beads.size());
        EXPECT_EQ(beads[k].chrom, name);
        EXPECT_EQ(beads[k].number, number);
      }
    EXPECT_EQ(k, beads.size());
    std::set<std::tuple<double, double, double>> points;
    for (const Bead& b : beads) {
      EXPECT_TRUE(b.x == static_cast<long long>(b.x) && b.y == static_cast<long long>(b.y) &&
                  b.z == static_cast<long long>(b.z));
      points.insert({b.x, b.y, b.z});
    }
    EXPECT_EQ(points.size(), beads.size());
    const RunResult again = run_tool(args);
    EXPECT_EQ(again.out, run.out);
    EXPECT_EQ(again.file("g.txt"), run.file("g.txt"));
  }
}

TEST(GenomeRun, RefusalsAreOneLine) {
  const std::string cool = cooler_test_file("odd.4.cool");
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"-i", cool, "-chrom", "all", "-res", "4bp"},
       "-chrom all folds several chromosomes together on their counts: it needs -counts 1\n"},
      {{"-i", cool, "-chrom", "chr1,chrZ", "-counts", "1", "-res", "4bp"},
       "File :< " + cool + " >has no chromosome chrZ (its chromosomes: chr1, chr2, chr3)\n"},
      {{"-i", cool, "-chrom", "chr2,chr2", "-counts", "1", "-res", "4bp"},
       "File :< " + cool + " >is read for chromosome chr2 twice: -chrom names each chromosome once\n"},
      {{"-i", cool, "-chrom", "all", "-counts", "1", "-res", "4bp", "-nucleus", "-2"},
       "The nucleus radius -nucleus must be 0 (a compact chain's) or more; it is -2\n"},
      {{"-i", "p.pairs", "-chrom", "chr1,chr9", "-counts", "1", "-res", "1"},
       "File :< p.pairs >has no #chromsize: line for chr9: -chrom chr1,chr9 reads each chromosome's size there\n"},
      {{"-i", "p.pairs", "-chrom", "chr2,chr2", "-counts", "1", "-res", "1"},
       "File :< p.pairs >is read for chromosome chr2 twice: -chrom names each chromosome once\n"},
      {{"-i", "p.pairs", "-chrom", "all", "-counts", "1", "-res", "1"},
       "File :< p.pairs >has a position beyond the size of chr2 on line 5\n"},
      {{"-i", "plain.txt", "-chrom", "all", "-counts", "1", "-res", "1"},
       "File :< plain.txt >holds no chromosomes to fold together: -chrom all reads a cooler file (.cool, .mcool, "
       ".scool) or a 4DN pairs file\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-seed", "1", "-o", "g.txt"});
    const RunResult run = run_tool(args, {{"plain.txt", "0 1000000\n1000000 2000000\n0 2000000\n"},
                                          {"p.pairs", "## pairs format v1.0\n#chromsize: chr1 3000000\n"
                                                      "#chromsize: chr2 2000000\n.\tchr1\t5\tchr1\t2500000\t+\t+\n"
                                                      ".\tchr1\t7\tchr2\t2000001\t+\t+\n"}});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, c.message);
  }
}

}  // namespace
