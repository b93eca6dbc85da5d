// Tests of the mmCIF writer, read back by gemmi: every bead of every model
// with its exact coordinates on the model's centre, the bonds along the chain, the bead loop's genomic intervals (the last one
// clipped to a known chromosome length) and chromosome names that CIF must
// quote.
#include "refinement/mmcif_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/structure_files.h"

namespace {

using structure_files::chain_of;
using structure_files::read_with_gemmi;
using structure_files::write_to_file;

TEST(MmcifWriter, ModelsAtomsBondsAndBeadIntervals) {
  // Each model on its own centre: (337.5, -249.33, 411524.33) rounds to
  // (338, -249, 411524); (10, 11, 12.17) to (10, 11, 12). 1234567 is the
  // structure file's 1.23457e+06.
  auto first = chain_of({{1003, -755, 1}, {12.5, 3, 1234567}, {-3, 4, 5}});
  auto second = chain_of({{7, 8, 9}, {10, 11, 12}, {13, 14, 15.5}});
  const Double_list* const models[] = {first.get(), second.get()};
  BeadGenome genome;
  genome.chrom = "chr7";
  genome.bin_size = 40000;
  genome.chrom_size = 95000;
  const std::string path = write_to_file("two.cif", [&](OutputFile& f) { write_mmcif(models, genome, f); });
  const auto view = read_with_gemmi(path);
  const double expected[6][3] = {{665, -506, -411523}, {-325.5, 252, 823046}, {-341, 253, -411519},
                                 {-3, -3, -3},         {0, 0, 0},            {3, 3, 3.5}};
  ASSERT_EQ(view.atoms.size(), 6u);
  for (std::size_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    const auto& atom = view.atoms[i];
    EXPECT_EQ(atom.model, i < 3 ? "1" : "2");
    EXPECT_EQ(atom.seq, static_cast<int>(i % 3) + 1);
    EXPECT_EQ(atom.serial, static_cast<int>(i) + 1);
    EXPECT_EQ(atom.name, "CA");
    EXPECT_EQ(atom.chain, "A");
    EXPECT_EQ(atom.x, expected[i][0]);
    EXPECT_EQ(atom.y, expected[i][1]);
    EXPECT_EQ(atom.z, expected[i][2]);
  }
  // The bonds along the chain, once for every model.
  const std::vector<std::pair<int, int>> bonds = {{1, 2}, {2, 3}};
  EXPECT_EQ(view.bonds, bonds);
  const std::vector<std::string> beads = {"1 chr7 0 40000", "2 chr7 40000 80000", "3 chr7 80000 95000"};
  EXPECT_EQ(view.beads, beads);
  EXPECT_EQ(view.genome, "40000 95000");
}

TEST(MmcifWriter, ASingleBeadHasNoBond) {
  auto chain = chain_of({{4, 5, 6}});
  const Double_list* const models[] = {chain.get()};
  BeadGenome genome;
  genome.bin_size = 10;
  const std::string path = write_to_file("one.cif", [&](OutputFile& f) { write_mmcif(models, genome, f); });
  const auto view = read_with_gemmi(path);
  ASSERT_EQ(view.atoms.size(), 1u);
  EXPECT_EQ(view.atoms[0].x, 0.0);
  EXPECT_TRUE(view.bonds.empty());
}

TEST(MmcifWriter, ChromosomeNamesReadBackAsWritten) {
  struct Case {
    const char* name;
    const char* read;
  };
  const Case cases[] = {
      {"chr1", "chr1"},       {"NC_000001.11", "NC_000001.11"}, {"chr 1", "chr 1"},
      {"_x", "_x"},           {"data_1", "data_1"},             {"LOOP_a", "LOOP_a"},
      {"it's", "it's"},       {"#2", "#2"},                     {"a'b c", "a'b c"},
      {"x' y", "x' y"},     {"ends'", "ends'"},
      {"?", "'?'"},           // a name, not CIF's unknown
      {".", "?"},  // not known: CIF's unknown
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto chain = chain_of({{1, 2, 3}, {4, 5, 6}});
    const Double_list* const models[] = {chain.get()};
    BeadGenome genome;
    genome.chrom = c.name;
    genome.bin_size = 10;
    const std::string path = write_to_file("name.cif", [&](OutputFile& f) { write_mmcif(models, genome, f); });
    const auto view = read_with_gemmi(path);
    EXPECT_EQ(view.atoms.size(), 2u);
    const std::vector<std::string> beads = {std::string("1 ") + c.read + " 0 10",
                                            std::string("2 ") + c.read + " 10 20"};
    EXPECT_EQ(view.beads, beads);
    EXPECT_EQ(view.genome, "10 ?");
  }
}

}  // namespace
