// Tests of whole-genome runs end to end (-chrom all or a comma list, with
// -counts 1) on the cooler library's odd.4.cool (chr1, chr2, chr3 of 13, 27
// and 9 bins of 4 bp), in one stage and expanded from 1 Mb: the structure
// file lists each chromosome's beads in the order chosen, every bead on its
// own lattice point whatever its chain, seeded runs repeat; below 1 Mb a
// genome of long enough chromosomes folded first at 4 Mb; a genome from a
// .hic file folds as from a pairs file of the same contacts; contigs
// without contacts do not keep the cooling going; and the refusals, one line
// each.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "support/hic_writer.h"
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

// Below 1 Mb a genome whose chromosomes have at least 8 beads each at 4 Mb on
// average is folded there first (the best of 32 folds expanded to 1 Mb);
// one of shorter chromosomes grows at 1 Mb as a walk. Either way each
// chromosome's beads are listed in order, each on a lattice point of its own,
// and a seeded run repeats.
TEST(GenomeRun, BelowOneMegabaseALongGenomeIsFoldedFirstAtFourMegabases) {
  struct Case {
    std::vector<std::pair<std::string, long long>> sizes;  // Mb
    bool folded_first;
  } cases[] = {
      {{{"chr1", 44}, {"chr2", 36}, {"chr3", 40}}, true},  // 11 + 9 + 10 beads at 4 Mb
      {{{"chr1", 20}, {"chr2", 12}}, false},              // 5 + 3
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sizes.size());
    const std::string pairs = genome_pairs(c.sizes, 3000);
    const std::vector<std::string> args = {"-i", "g.pairs", "-chrom", "all", "-counts", "1", "-res", "0.5",
                                           "-seed", "4", "-o", "g.txt"};
    const RunResult run = run_tool(args, {{"g.pairs", pairs}});
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.out.find("A structure at 4 Mb resolution is folded 32 times; the beads of the fold of least cost are "
                           "expanded for the 1 Mb structure.\n") != std::string::npos,
              c.folded_first)
        << run.out;
    const std::vector<Bead> beads = beads_of(run.file("g.txt"));
    std::size_t k = 0;
    for (const auto& [name, mb] : c.sizes)
      for (int number = 1; number <= 2 * mb; ++number, ++k) {
        ASSERT_LT(k, beads.size());
        EXPECT_EQ(beads[k].chrom, name);
        EXPECT_EQ(beads[k].number, number);
      }
    EXPECT_EQ(k, beads.size());
    std::set<std::tuple<double, double, double>> points;
    for (const Bead& b : beads) points.insert({b.x, b.y, b.z});
    EXPECT_EQ(points.size(), beads.size());
    const RunResult again = run_tool(args, {{"g.pairs", pairs}});
    EXPECT_EQ(again.out, run.out);
    EXPECT_EQ(again.file("g.txt"), run.file("g.txt"));
  }
}

// A fragmented assembly names many contigs without a contact: nothing
// scores their beads, which drift at any temperature. Their drift must not
// keep the cooling's levels from ending (it ran until the temperature could
// not be lowered, thousands of levels; 30 minutes for a mosquito assembly's
// 3,579 contigs).
TEST(GenomeRun, ContigsWithoutContactsDoNotKeepTheCoolingGoing) {
  std::string pairs = genome_pairs({{"chrA", 20}, {"chrB", 20}}, 3000);
  std::string contigs;
  for (int k = 0; k < 40; ++k) contigs += "#chromsize: ctg" + std::to_string(k) + " 500000\n";
  pairs.insert(pairs.find('\n') + 1, contigs);
  const RunResult run = run_tool({"-i", "g.pairs", "-chrom", "all", "-counts", "1", "-res", "1", "-seed", "1", "-o",
                                  "g.txt"},
                                 {{"g.pairs", pairs}});
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("Chromosomes: 42, one chain each."), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("Cooling ended"), std::string::npos) << run.out;
  std::size_t levels = 0;
  for (std::size_t at = run.out.find("; Cost: "); at != std::string::npos; at = run.out.find("; Cost: ", at + 1))
    ++levels;
  EXPECT_LT(levels, 200u);
  EXPECT_EQ(beads_of(run.file("g.txt")).size(), 80u);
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
      {{"-i", cool, "-chrom", "all", "-counts", "1", "-res", "4bp", "-balance", "fit"},
       "-balance fit fits one chromosome at a time; -chrom all names a genome: -balance ice or weights balances it\n"},
      {{"-i", "p.pairs", "-chrom", "chr1,chr9", "-counts", "1", "-res", "1"},
       "File :< p.pairs >has no #chromsize: line for chr9: -chrom chr1,chr9 reads each chromosome's size there\n"},
      {{"-i", "p.pairs", "-chrom", "chr2,chr2", "-counts", "1", "-res", "1"},
       "File :< p.pairs >is read for chromosome chr2 twice: -chrom names each chromosome once\n"},
      {{"-i", "p.pairs", "-chrom", "all", "-counts", "1", "-res", "1"},
       "File :< p.pairs >has a position beyond the size of chr2 on line 5\n"},
      {{"-i", "plain.txt", "-chrom", "all", "-counts", "1", "-res", "1"},
       "File :< plain.txt >holds no chromosomes to fold together: -chrom all reads a cooler file (.cool, .mcool, "
       ".scool), a .hic file or a 4DN pairs file\n"},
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

// Three chromosomes (chr2 without contacts of its own, chr1 and chr3 without
// any between them) as a 4DN pairs file and as .hic files of both versions,
// stored at 5 kb (merged to the run's 10 kb and 1 Mb): the same stdout but
// the path, the same structure.
TEST(GenomeRun, HicFileFoldsAsThePairsFileOfItsContacts) {
  HicContent hic;
  hic.chroms = {{"chr1", 120000, {}}, {"chr2", 90000, {}}, {"chr3", 61000, {}}};
  hic.trans = {{0, 1, {}}, {1, 2, {}}};
  hic.resolutions = {5000};
  std::string pairs = "## pairs format v1.0\n";
  for (const auto& ch : hic.chroms) pairs += "#chromsize: " + ch.name + " " + std::to_string(ch.length) + "\n";
  std::uint64_t state = 99;
  auto next = [&state](long long below) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<long long>((state >> 33) % static_cast<std::uint64_t>(below));
  };
  for (int k = 0; k < 600; ++k) {
    // chr1 and chr3 cis, chr1-chr2 and chr2-chr3 trans.
    const int kind = static_cast<int>(next(4));
    const std::size_t c1 = kind == 1 || kind == 3 ? 2 : 0, c2 = kind < 2 ? c1 : 1;
    const long long a = next(hic.chroms[c1].length), b = next(hic.chroms[c2].length);
    if (c1 == c2) hic.chroms[c1].contacts.push_back({a, b, 1.0f});
    else if (c1 == 0) hic.trans[0].contacts.push_back({a, b, 1.0f});
    else hic.trans[1].contacts.push_back({b, a, 1.0f});
    pairs += ".\t" + hic.chroms[c1].name + "\t" + std::to_string(a) + "\t" + hic.chroms[c2].name + "\t" + std::to_string(b) + "\t+\t+\n";
  }
  HicContent hic9 = hic;
  hic9.version = 9;
  for (const char* chrom : {"all", "chr3,chr1,chr2"}) {
    SCOPED_TRACE(chrom);
    auto run = [&](const std::string& file) {
      return run_tool({"-i", file, "-chrom", chrom, "-counts", "1", "-res", "10kb", "-seed", "5", "-o", "g.txt"},
                      {{"g.pairs", pairs}, {"g.hic", hic_file(hic)}, {"g9.hic", hic_file(hic9)}});
    };
    const RunResult from_pairs = run("g.pairs");
    ASSERT_EQ(from_pairs.status, 0) << from_pairs.out;
    for (const char* file : {"g.hic", "g9.hic"}) {
      SCOPED_TRACE(file);
      const RunResult from_hic = run(file);
      ASSERT_EQ(from_hic.status, 0) << from_hic.out;
      std::string out = from_hic.out;
      for (std::size_t at = out.find(file); at != std::string::npos; at = out.find(file, at))
        out.replace(at, std::strlen(file), "g.pairs");
      EXPECT_EQ(out, from_pairs.out);
      EXPECT_EQ(from_hic.file("g.txt"), from_pairs.file("g.txt"));
    }
  }
}

// A .hic genome's refusals: a damaged trans block, a chromosome named twice
// (also as its "chr"-less alias), one the file does not hold, a file of none
// but "All", a normalization some chromosome lacks.
TEST(GenomeRun, HicGenomeRefusalsAreOneLine) {
  HicContent only_trans;  // its first matrix written is the trans one
  only_trans.chroms = {{"chr1", 3000000, {}}, {"chr2", 2000000, {}}};
  only_trans.trans = {{0, 1, {{10, 1500000, 2.0f}, {2500000, 5, 1.0f}}}};
  only_trans.resolutions = {1000000};
  only_trans.norms = {{"KR", 0, 1000000, {1.0, 1.0, 1.0, 1.0}}};
  const std::string hic = hic_file(only_trans);
  const HicBlockPlace block = hic_blocks(only_trans, 1000000).at(0);
  auto patched = [&hic](std::size_t at, const std::string& bytes) { return hic.substr(0, at) + bytes + hic.substr(at + bytes.size()); };
  const std::string place = hic_block_record(block, static_cast<std::int32_t>(block.size));
  const std::string far = hic_block_record(block, 0x7fffffff);
  struct Case {
    std::string bytes;
    const char* chrom;
    const char* balance;
    std::string message;
  } cases[] = {
      {patched(hic.find(place), far), "all", "ice",
       "File :< g.hic >is a .hic file that cannot be read: a block of chr1 and chr2 lies past the end of the file\n"},
      {patched(static_cast<std::size_t>(block.position) + 2, "\xff\xff\xff\xff"), "chr2,chr1", "ice",
       "File :< g.hic >is a .hic file with a corrupt zlib block (a block of chr1 and chr2)\n"},
      {hic, "chr1,1", "ice", "File :< g.hic >is read for chromosome 1 twice: -chrom names each chromosome once\n"},
      {hic, "chr1,chr7", "ice", "File :< g.hic >has no chromosome chr7 (its chromosomes: chr1, chr2)\n"},
      {hic, "chr1,", "ice", "File :< g.hic >has no chromosome  (its chromosomes: chr1, chr2)\n"},
      {hic_file(HicContent{}), "all", "ice",
       "File :< g.hic >is a .hic file of no chromosome but its whole genome (\"All\"): -chrom all finds none to fold\n"},
      {hic, "all", "KR",
       "File :< g.hic >stores no KR normalization vector of each chromosome of -chrom all at 1000 kb (or a resolution "
       "that divides it): -balance KR needs a .hic file that holds one; -balance ice balances them here\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const RunResult run = run_tool({"-i", "g.hic", "-chrom", c.chrom, "-counts", "1", "-res", "1", "-balance", c.balance,
                                    "-seed", "1", "-o", "g.txt"},
                                   {{"g.hic", c.bytes}});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, c.message);
    EXPECT_FALSE(run.has_file("g.txt"));
  }
}

}  // namespace
