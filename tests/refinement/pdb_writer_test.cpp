// Tests of the PDB writer: the columns of every record against a hand-made
// file, what gemmi reads back (one model and several), the residue numbers
// past 9999 (hybrid-36) up to the last bead PDB can number, and the limits
// that send a chain to mmCIF instead.
#include "support/input_files.h"
#include "refinement/pdb_writer.h"

#include <gtest/gtest.h>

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
  // 12.3456 keeps three decimals (12.346); 2.0004996 is 2.0005 in the
  // structure file, whose double lies just above the half: 2.001.
  auto chain = chain_of({{1003, -755.5, 0.25}, {12.3456, -999.5, 9999.99}, {2.0004996, 0, -7}});
  const Double_list* const models[] = {chain.get()};
  const std::string path =
      write_to_file("one.pdb", [&](OutputFile& f) { write_pdb(models, genome_of("chr2", 50000), f); });
  // The whole file is compared, so one blank too many anywhere fails the test. A single model gets
  // no MODEL and ENDMDL records. The coordinate fields are eight wide and touch each other:
  // -755.500 fills its field and follows 1003.000 without a blank. Each bond appears twice in the
  // CONECT records, once from either end, so the middle bead lists both neighbours.
  EXPECT_EQ(file_bytes(path),
            "REMARK  99 chromanneal bead chain: one atom per bead in chain order,\n"
            "REMARK  99 residue number = bead number; bead k covers (k-1)*bin to k*bin bp\n"
            "REMARK  99 chromosome chr2\n"
            "REMARK  99 bin size 50000 bp\n"
            "REMARK  99 bead 1 starts at 0 bp\n"
            "ATOM      1  CA  BEA A   1    1003.000-755.500   0.250  1.00  0.00           C  \n"
            "ATOM      2  CA  BEA A   2      12.346-999.5009999.990  1.00  0.00           C  \n"
            "ATOM      3  CA  BEA A   3       2.001   0.000  -7.000  1.00  0.00           C  \n"
            "CONECT    1    2\n"
            "CONECT    2    1    3\n"
            "CONECT    3    2\n"
            "END\n");
  const auto atoms = read_with_gemmi(path).atoms;
  ASSERT_EQ(atoms.size(), 3u);
  // These are the values after rounding to three decimals, not the ones put in: 12.3456 comes back
  // as 12.346 and 2.0004996 as 2.001.
  const Bead expected[] = {{1003, -755.5, 0.25}, {12.346, -999.5, 9999.99}, {2.001, 0, -7}};
  for (int k = 0; k < 3; ++k) {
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

TEST(PdbWriter, SeveralModelsShareSerialsAndBonds) {
  auto first = chain_of({{1, 2, 3}, {4, 5, 6}});
  auto second = chain_of({{7, 8, 9}, {10, 11, 12.5}});
  const Double_list* const models[] = {first.get(), second.get()};
  BeadGenome genome = genome_of(".", 1000);
  // A set chromosome size adds a fourth remark after the bin start. The text searched for below
  // ends in MODEL, which also checks that no further remark stands between that line and the first
  // model.
  genome.chrom_size = 1500;
  const std::string path = write_to_file("two.pdb", [&](OutputFile& f) { write_pdb(models, genome, f); });
  const std::string text = file_bytes(path);
  EXPECT_NE(text.find("REMARK  99 chromosome .\nREMARK  99 bin size 1000 bp\nREMARK  99 bead 1 starts at 0 bp\n"
                      "REMARK  99 chromosome size 1500 bp\nMODEL"),
            std::string::npos)
      << text;
  // None of the remarks contains MODEL in capitals, so the first match is the first model's
  // record. If there were no match, substr would throw and the test would fail there.
  const std::string body = text.substr(text.find("MODEL"));
  // Serials start again at 1 in each model, so one set of CONECT records after the last ENDMDL
  // serves both. That is why the fourth atom read back has serial 2, not 4.
  EXPECT_EQ(body,
            "MODEL        1\n"
            "ATOM      1  CA  BEA A   1       1.000   2.000   3.000  1.00  0.00           C  \n"
            "ATOM      2  CA  BEA A   2       4.000   5.000   6.000  1.00  0.00           C  \n"
            "ENDMDL\n"
            "MODEL        2\n"
            "ATOM      1  CA  BEA A   1       7.000   8.000   9.000  1.00  0.00           C  \n"
            "ATOM      2  CA  BEA A   2      10.000  11.000  12.500  1.00  0.00           C  \n"
            "ENDMDL\n"
            "CONECT    1    2\n"
            "CONECT    2    1\n"
            "END\n");
  const auto atoms = read_with_gemmi(path).atoms;
  ASSERT_EQ(atoms.size(), 4u);
  EXPECT_EQ(atoms[0].model, "1");
  EXPECT_EQ(atoms[3].model, "2");
  EXPECT_EQ(atoms[3].serial, 2);
  EXPECT_DOUBLE_EQ(atoms[3].z, 12.5);
}

TEST(PdbWriter, ResidueNumbersPast9999AreReadAsBeadNumbers) {
  std::vector<Bead> beads;
  // The coordinates are whole numbers below 100, which three decimals hold exactly, so the loop at
  // the end can compare with != and no tolerance. Two beads share both x and z only when their
  // numbers differ by a multiple of 9700, so atoms that swap places or slip by one are noticed.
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
  // Four digits end at 9999, so 10000 takes the first four-character base-36 number that begins
  // with a letter: A000, which is 10 * 36^3 = 466560. Bead 10036 is 36 further on, which raises
  // the second digit from the right by one: A010.
  EXPECT_EQ(residue_field(10000), "A000");
  EXPECT_EQ(residue_field(10036), "A010");
  EXPECT_EQ(residue_field(kPdbMostBeads), "BXFZ");  // 466560 + 89999 in base 36
  const auto atoms = read_with_gemmi(path).atoms;
  ASSERT_EQ(atoms.size(), static_cast<std::size_t>(kPdbMostBeads));
  for (int k = 1; k <= kPdbMostBeads; ++k) {
    const auto& atom = atoms[static_cast<std::size_t>(k - 1)];
    if (atom.seq != k || atom.serial != k || atom.x != beads[k - 1][0] || atom.z != beads[k - 1][2]) {
      // FAIL leaves the test at the first wrong bead; a separate EXPECT for each bead could print
      // a message for nearly a hundred thousand of them.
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
    double value;
    const char* message;  // empty: fits
  };
  // The fields hold what the structure file holds, at three decimals.
  const Case cases[] = {
      {9999.99, ""},
      {-999.999, ""},
      {9999.994, ""},  // written 9999.99
      {9999.996, "The PDB file a.pdb cannot hold the coordinate 10000 of bead 2 (its fields hold -999.999 to "
                 "9999.999): write mmCIF with -cif instead\n"},
      {-999.9996, "The PDB file a.pdb cannot hold the coordinate -1000 of bead 2 (its fields hold -999.999 to "
                  "9999.999): write mmCIF with -cif instead\n"},
      {13285, "The PDB file a.pdb cannot hold the coordinate 13285 of bead 2 (its fields hold -999.999 to "
              "9999.999): write mmCIF with -cif instead\n"},
  };
  // A value is first cut to the structure file's six significant digits and only then held against
  // the limits. So 9999.996 becomes 10000 and is refused, although its own three decimals would
  // fit the field, while 9999.994 becomes 9999.99 and passes. In the same way -999.9996 becomes
  // -1000.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // Each axis takes the value in turn, since a check that looked only at x would otherwise pass.
    for (int axis = 0; axis < 3; ++axis) {
      Bead bead = {5, 5, 5};
      bead[static_cast<std::size_t>(axis)] = c.value;
      auto fits = chain_of({{1, 1, 1}, {5, 5, 5}});
      // The bead under test is the second of the second model, and the message calls it bead 2:
      // beads are counted within their model, not across models, which would make it 4.
      auto chain = chain_of({{1, 1, 1}, bead});
      // The second model is checked too.
      const Double_list* const models[] = {fits.get(), chain.get()};
      EXPECT_EQ(failure_of([&] { check_pdb_fits(models, "a.pdb"); }), c.message);
    }
  }
}

}  // namespace
