// Tests of the mmCIF writer, read back by gemmi: every bead of every model
// with its exact coordinates, the bead loop's genomic intervals (the last one
// clipped to a known chromosome length) and chromosome names that CIF must
// quote.
#include "refinement/mmcif_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/number_format.h"
#include "support/structure_files.h"

namespace {

using structure_files::chain_of;
using structure_files::read_with_gemmi;
using structure_files::write_to_file;

// The number the structure file holds for `v`: its text read back.
double as_written(double v) { return std::strtod(real_text(v).c_str(), nullptr); }

TEST(MmcifWriter, ModelsAtomsAndBeadIntervals) {
  auto first = chain_of({{1003, -755.5, 0.25}, {12.3456789, 1e-7, 1234567.8}, {-3, 4, 5}});
  auto second = chain_of({{7, 8, 9}, {10, 11, 12}, {13, 14, 15.5}});
  const Double_list* const models[] = {first.get(), second.get()};
  BeadGenome genome;
  genome.chrom = "chr7";
  genome.bin_size = 40000;
  genome.chrom_size = 95000;
  const std::string path = write_to_file("two.cif", [&](OutputFile& f) { write_mmcif(models, genome, f); });
  const auto view = read_with_gemmi(path);
  ASSERT_EQ(view.atoms.size(), 6u);
  for (std::size_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    const Double_list& chain = i < 3 ? *first : *second;
    const node& bead = chain.at(static_cast<int>(i % 3));
    const auto& atom = view.atoms[i];
    EXPECT_EQ(atom.model, i < 3 ? "1" : "2");
    EXPECT_EQ(atom.seq, static_cast<int>(i % 3) + 1);
    EXPECT_EQ(atom.serial, static_cast<int>(i) + 1);
    EXPECT_EQ(atom.name, "CA");
    EXPECT_EQ(atom.chain, "A");
    // Exactly the structure file's numbers: 12.3457, 1e-07, 1.23457e+06.
    EXPECT_EQ(atom.x, as_written(bead.x));
    EXPECT_EQ(atom.y, as_written(bead.y));
    EXPECT_EQ(atom.z, as_written(bead.z));
  }
  EXPECT_EQ(view.atoms[1].x, 12.3457);
  EXPECT_EQ(view.atoms[1].z, 1234570.0);
  const std::vector<std::string> beads = {"1 chr7 0 40000", "2 chr7 40000 80000", "3 chr7 80000 95000"};
  EXPECT_EQ(view.beads, beads);
  EXPECT_EQ(view.genome, "40000 95000");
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
