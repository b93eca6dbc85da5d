// Tests of the PDB writer: the columns of every record against a hand-made
// file, what gemmi reads back (one model and several, each on its centre), the residue numbers
// past 9999 (hybrid-36) up to the last bead PDB can number, and the limits
// that send a chain to mmCIF instead.
#include "support/input_files.h"
#include "refinement/pdb_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "base/failure.h"
#include "support/structure_files.h"

namespace {

using structure_files::Bead;
using structure_files::chain_of;
using structure_files::read_with_gemmi;
using structure_files::write_to_file;

// Leaves chrom_size at its default, for which the writer prints no chromosome size remark. A test
// that wants that line sets the field on the returned value, as SeveralModelsShareSerialsAndBonds
// does.
BeadGenome genome_of(const char* chrom, std::int64_t bin) {
  BeadGenome genome;
  genome.chrom = chrom;
  genome.bin_size = bin;
  return genome;
}

TEST(PdbWriter, RecordsOfOneChain) {
  // The centroid, rounded, is (0, 0, 225): x sums to 0.3461, y to 0, z to
  // 1125 over 5 beads. 12.3456 keeps three decimals (12.346); 2.0004996 is
  // 2.0005 in the structure file, whose double lies just above the half: 2.001.
  auto chain = chain_of({{1003, -755.5, 100.25},
                         {12.3456, -999.5, 200},
                         {2.0004996, 0, -7},
                         {-508.5, 877.5, 300},
                         {-508.5, 877.5, 531.75}});
  const Double_list* const models[] = {chain.get()};
  const std::string path =
      write_to_file("one.pdb", [&](OutputFile& f) { write_pdb(models, genome_of("chr2", 50000), f); });
  EXPECT_EQ(file_bytes(path),
            "REMARK  99 chromanneal bead chain: one atom per bead in chain order,\n"
            "REMARK  99 residue number = bead number; bead k covers (k-1)*bin to k*bin bp\n"
            "REMARK  99 chromosome chr2\n"
            "REMARK  99 bin size 50000 bp\n"
            "REMARK  99 bead 1 starts at 0 bp\n"
            "ATOM      1  CA  BEA A   1    1003.000-755.500-124.750  1.00  0.00           C  \n"
            "ATOM      2  CA  BEA A   2      12.346-999.500 -25.000  1.00  0.00           C  \n"
            "ATOM      3  CA  BEA A   3       2.001   0.000-232.000  1.00  0.00           C  \n"
            "ATOM      4  CA  BEA A   4    -508.500 877.500  75.000  1.00  0.00           C  \n"
            "ATOM      5  CA  BEA A   5    -508.500 877.500 306.750  1.00  0.00           C  \n"
            "CONECT    1    2\n"
            "CONECT    2    1    3\n"
            "CONECT    3    2    4\n"
            "CONECT    4    3    5\n"
            "CONECT    5    4\n"
            "END\n");
  const auto atoms = read_with_gemmi(path).atoms;
  ASSERT_EQ(atoms.size(), 5u);
  const Bead expected[] = {
      {1003, -755.5, -124.75}, {12.346, -999.5, -25}, {2.001, 0, -232}, {-508.5, 877.5, 75}, {-508.5, 877.5, 306.75}};
  for (int k = 0; k < 5; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(atoms[k].seq, k + 1);
    EXPECT_EQ(atoms[k].serial, k + 1);
    EXPECT_EQ(atoms[k].name, "CA");
    EXPECT_EQ(atoms[k].element, "C");
    EXPECT_EQ(atoms[k].chain, "A");
    EXPECT_DOUBLE_EQ(atoms[k].x, expected[k][0]);
    EXPECT_DOUBLE_EQ(atoms[k].y, expected[k][1]);
    EXPECT_DOUBLE_EQ(atoms[k].z, expected[k][2]);
  }
}

TEST(PdbWriter, ChromosomeNameWithLineEndStaysOneRemark) {
  auto chain = chain_of({{1, 2, 3}, {4, 5, 6}});
  const Double_list* const models[] = {chain.get()};
  const BeadGenome genome = genome_of("chr\n1\tx", 1000);
  const std::string path = write_to_file("name.pdb", [&](OutputFile& f) { write_pdb(models, genome, f); });
  EXPECT_NE(file_bytes(path).find("REMARK  99 chromosome chr\\n1\\tx\nREMARK  99 bin size"), std::string::npos);
}

TEST(PdbWriter, SeveralModelsShareSerialsAndBonds) {
  // Each model on its own centre: (2.5, 3.5, 4.5) rounds to (3, 4, 5),
  // (8.5, 9.5, 10.75) to (9, 10, 11).
  auto first = chain_of({{1, 2, 3}, {4, 5, 6}});
  auto second = chain_of({{7, 8, 9}, {10, 11, 12.5}});
  const Double_list* const models[] = {first.get(), second.get()};
  BeadGenome genome = genome_of(".", 1000);
  genome.chrom_size = 1500;
  const std::string path = write_to_file("two.pdb", [&](OutputFile& f) { write_pdb(models, genome, f); });
  const std::string text = file_bytes(path);
  EXPECT_NE(text.find("REMARK  99 chromosome .\nREMARK  99 bin size 1000 bp\nREMARK  99 bead 1 starts at 0 bp\n"
                      "REMARK  99 chromosome size 1500 bp\nMODEL"),
            std::string::npos)
      << text;
  const std::string body = text.substr(text.find("MODEL"));
  EXPECT_EQ(body,
            "MODEL        1\n"
            "ATOM      1  CA  BEA A   1      -2.000  -2.000  -2.000  1.00  0.00           C  \n"
            "ATOM      2  CA  BEA A   2       1.000   1.000   1.000  1.00  0.00           C  \n"
            "ENDMDL\n"
            "MODEL        2\n"
            "ATOM      1  CA  BEA A   1      -2.000  -2.000  -2.000  1.00  0.00           C  \n"
            "ATOM      2  CA  BEA A   2       1.000   1.000   1.500  1.00  0.00           C  \n"
            "ENDMDL\n"
            "CONECT    1    2\n"
            "CONECT    2    1\n"
            "END\n");
  const auto atoms = read_with_gemmi(path).atoms;
  ASSERT_EQ(atoms.size(), 4u);
  EXPECT_EQ(atoms[0].model, "1");
  EXPECT_EQ(atoms[3].model, "2");
  EXPECT_EQ(atoms[3].serial, 2);
  EXPECT_DOUBLE_EQ(atoms[3].z, 1.5);
}

TEST(PdbWriter, ResidueNumbersPast9999AreReadAsBeadNumbers) {
  std::vector<Bead> beads;
  for (int k = 1; k <= kPdbMostBeads; ++k) beads.push_back({double(k % 97), double(k % 89), double(k / 97 % 100)});
  auto chain = chain_of(beads);
  const Double_list* const models[] = {chain.get()};
  const std::string path =
      write_to_file("long.pdb", [&](OutputFile& f) { write_pdb(models, genome_of("chr1", 1000), f); });
  const std::string text = file_bytes(path);
  // Bead k is on line 5 + k; the residue number fills columns 23 to 26.
  auto residue_field = [&text](int k) {
    std::size_t at = 0;
    for (int line = 1; line < 5 + k; ++line) at = text.find('\n', at) + 1;
    return text.substr(at + 22, 4);
  };
  EXPECT_EQ(residue_field(9999), "9999");
  EXPECT_EQ(residue_field(10000), "A000");
  EXPECT_EQ(residue_field(10036), "A010");
  EXPECT_EQ(residue_field(kPdbMostBeads), "BXFZ");  // 466560 + 89999 in base 36
  // The centre, summed naively: the mean of each axis, rounded.
  double sum_x = 0, sum_z = 0;
  for (const Bead& b : beads) {
    sum_x += b[0];
    sum_z += b[2];
  }
  const double centre_x = std::round(sum_x / kPdbMostBeads), centre_z = std::round(sum_z / kPdbMostBeads);
  const auto atoms = read_with_gemmi(path).atoms;
  ASSERT_EQ(atoms.size(), static_cast<std::size_t>(kPdbMostBeads));
  for (int k = 1; k <= kPdbMostBeads; ++k) {
    const auto& atom = atoms[static_cast<std::size_t>(k - 1)];
    if (atom.seq != k || atom.serial != k || atom.x != beads[k - 1][0] - centre_x ||
        atom.z != beads[k - 1][2] - centre_z) {
      FAIL() << "bead " << k << " read as residue " << atom.seq << ", serial " << atom.serial;
    }
  }
}

// Runs the check and returns the message of the Failure it throws, or an empty string when it
// returns normally, so an expected "" means that the check passed. Exceptions of other types are
// not caught and fail the test.
std::string failure_of(const std::function<void()>& check) {
  try {
    check();
  } catch (const Failure& failure) {
    return failure.message();
  }
  return "";
}

TEST(PdbWriter, LimitsPointToMmcif) {
  EXPECT_EQ(failure_of([] { check_pdb_bead_count(kPdbMostBeads, "a.pdb"); }), "");
  EXPECT_EQ(failure_of([] { check_pdb_bead_count(kPdbMostBeads + 1, "out/a.pdb"); }),
            "The PDB file out/a.pdb cannot number 100000 beads (at most 99999): write mmCIF with -cif instead\n");
  struct Case {
    std::vector<double> axis;  // the beads' values on one axis (5 on the others)
    const char* message;       // empty: fits
  };
  // The fields hold what the structure file holds, less the centre, at three
  // decimals. Eleven beads at -909.09 balance one at 9999.99 (centre 0).
  auto balanced = [](double v) {
    std::vector<double> axis = {v};
    axis.insert(axis.end(), 11, -909.09);
    return axis;
  };
  const Case cases[] = {
      {{-999.999, 0, 999.999}, ""},
      {balanced(9999.99), ""},
      {balanced(9999.994), ""},  // written 9999.99
      {balanced(9999.996), "The PDB file a.pdb cannot hold the coordinate 10000 of bead 1 (its fields hold -999.999 to "
                           "9999.999): write mmCIF with -cif instead\n"},
      {{-999.9996, 0, 999.9996}, "The PDB file a.pdb cannot hold the coordinate -1000 of bead 1 (its fields hold "
                                 "-999.999 to 9999.999): write mmCIF with -cif instead\n"},
      // Far from the origin, near each other: centred, they fit.
      {{13285, 13286}, ""},
      // Centre 1100: bead 1 at -1100.
      {{0, 2200}, "The PDB file a.pdb cannot hold the coordinate -1100 of bead 1 (its fields hold -999.999 to "
                  "9999.999): write mmCIF with -cif instead\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.axis.front());
    for (int axis = 0; axis < 3; ++axis) {
      std::vector<Bead> beads;
      for (double v : c.axis) {
        Bead bead = {5, 5, 5};
        bead[static_cast<std::size_t>(axis)] = v;
        beads.push_back(bead);
      }
      auto fits = chain_of({{1, 1, 1}, {5, 5, 5}});
      auto chain = chain_of(beads);
      // The second model is checked too.
      const Double_list* const models[] = {fits.get(), chain.get()};
      EXPECT_EQ(failure_of([&] { check_pdb_fits(models, "a.pdb"); }), c.message);
    }
  }
}

}  // namespace
