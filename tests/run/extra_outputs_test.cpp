// Tests of the viewer outputs of a run (-pdb, -cif, -table, -chrom) through
// the built tool: gemmi reads the PDB and mmCIF files and finds the structure
// file's beads in order with its coordinates on their centre (at 10 kb too)
// and the mmCIF bonds (as gemmi and PyMOL read them); the table's intervals follow the bin size; the run
// itself is unchanged; the failures that name a file that cannot be written;
// and a write error that drops no other output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "run/extra_outputs.h"
#include "support/run_binary.h"
#include "support/structure_files.h"

namespace {

using structure_files::read_with_gemmi;

// A blank as separator splits on runs of white space, so padded columns give no empty fields.
// Other separators keep an empty field between two of them: "a\t\tb" has three fields. An empty
// field at the end of a line is dropped by getline, so such a row comes out one shorter.
std::vector<std::vector<std::string>> rows_of(const std::string& text, char separator) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> row;
    if (separator == ' ') {
      std::istringstream words(line);
      for (std::string w; words >> w;) row.push_back(w);
    } else {
      std::istringstream fields(line);
      for (std::string f; std::getline(fields, f, separator);) row.push_back(f);
    }
    rows.push_back(row);
  }
  return rows;
}

// Text that does not start with a number gives 0 rather than an error.
double number(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

// A number at PDB's three decimals, and as the structure file writes numbers
// (%g: 829.2 - 832 is -2.8).
double printed(const char* format, double v) {
  char text[64];
  std::snprintf(text, sizeof text, format, v);
  return number(text);
}

TEST(ExtraOutputs, ViewersReadTheStructureFilesBeads) {
  struct Case {
    const char* res;
    long long bin;
    std::size_t beads;
    int first_coordinate;  // column of x in the structure file (the fine layout starts with the index)
  };
  // At 10 kb the lattice's numbers pass PDB's 9999.999; centred they fit.
  const Case cases[] = {{"1", 1000000, 250, 0}, {"0.1", 100000, 2493, 1}, {"0.01", 10000, 24923, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.res);
    const std::vector<std::string> plain = {"-i", example_contacts_path(), "-res", c.res, "-o", "structure.txt",
                                            "-seed", "7"};
    std::vector<std::string> args = plain;
    for (const char* word : {"-pdb", "s.pdb", "-cif", "s.cif", "-table", "s.tsv", "-chrom", "chr1", "-html", "s.html"}) {
      args.push_back(word);
    }
    RunResult r = run_tool(args);
    ASSERT_EQ(r.status, 0) << r.out;
    // The run is the run without the outputs.
    RunResult without = run_tool(plain);
    EXPECT_EQ(r.out, without.out);
    EXPECT_EQ(r.file("structure.txt"), without.file("structure.txt"));
    EXPECT_EQ(r.file("delta_matrix_out"), without.file("delta_matrix_out"));

    const auto structure = rows_of(r.file("structure.txt"), ' ');
    ASSERT_EQ(structure.size(), c.beads);
    const auto pdb = read_with_gemmi(r.dir + "/s.pdb").atoms;
    const auto cif = read_with_gemmi(r.dir + "/s.cif");
    const auto table = rows_of(r.file("s.tsv"), '\t');
    ASSERT_EQ(pdb.size(), c.beads);
    ASSERT_EQ(cif.atoms.size(), c.beads);
    ASSERT_EQ(cif.beads.size(), c.beads);
    ASSERT_EQ(table.size(), c.beads + 1);
    EXPECT_EQ(table[0], (std::vector<std::string>{"chrom", "start", "end", "x", "y", "z"}));
    // The viewers' centre: the structure file's mean on each axis, rounded.
    double centre[3] = {0, 0, 0};
    for (std::size_t i = 0; i < c.beads; ++i) {
      for (std::size_t a = 0; a < 3; ++a) centre[a] += number(structure[i][static_cast<std::size_t>(c.first_coordinate) + a]);
    }
    for (double& v : centre) v = std::round(v / static_cast<double>(c.beads));
    int wrong = 0;
    for (std::size_t i = 0; i < c.beads && wrong < 5; ++i) {
      const long long k = static_cast<long long>(i) + 1;
      const std::string* xyz = &structure[i][static_cast<std::size_t>(c.first_coordinate)];
      const double v[3] = {number(xyz[0]), number(xyz[1]), number(xyz[2])};
      const double from_pdb[3] = {pdb[i].x, pdb[i].y, pdb[i].z};
      const double from_cif[3] = {cif.atoms[i].x, cif.atoms[i].y, cif.atoms[i].z};
      bool same = pdb[i].seq == k && cif.atoms[i].seq == k;
      for (int a = 0; a < 3; ++a) {
        same = same && from_pdb[a] == printed("%.3f", v[a] - centre[a]) &&
               from_cif[a] == printed("%g", v[a] - centre[a]);
        same = same && table[i + 1][3 + static_cast<std::size_t>(a)] == xyz[a];
      }
      const std::string start = std::to_string((k - 1) * c.bin), end = std::to_string(k * c.bin);
      same = same && cif.beads[i] == std::to_string(k) + " chr1 " + start + " " + end;
      same = same && table[i + 1][0] == "chr1" && table[i + 1][1] == start && table[i + 1][2] == end;
      if (!same) {
        ADD_FAILURE() << "bead " << k << " differs";
        ++wrong;
      }
    }
    // gemmi links every bead of the mmCIF file to the next.
    ASSERT_EQ(cif.bonds.size(), c.beads - 1);
    for (std::size_t i = 0; i + 1 < c.beads; ++i) {
      if (cif.bonds[i] != std::pair<int, int>(int(i) + 1, int(i) + 2)) {
        ADD_FAILURE() << "bond " << i + 1 << " joins " << cif.bonds[i].first << " and " << cif.bonds[i].second;
        break;
      }
    }
    // And so does PyMOL.
    EXPECT_EQ(structure_files::pymol_chain_bonds(r.dir + "/s.cif"), static_cast<int>(c.beads) - 1);
    const std::string text = r.file("s.pdb");
    EXPECT_NE(text.find("REMARK  99 chromosome chr1\nREMARK  99 bin size " + std::to_string(c.bin) +
                        " bp\nREMARK  99 bead 1 starts at 0 bp\n"),
              std::string::npos);
  }
}

// bead_genome is called directly, without a run. The name comes from -chrom or from the contacts
// file, and is "." when neither gives one. The chromosome's length is passed on as it is, with 0
// when the file has none.
TEST(ExtraOutputs, GenomeOfTheSettingsAndTheFile) {
  struct Case {
    double res;
    const char* chrom;       // -chrom
    const char* file_chrom;  // the chromosome the contacts file gives
    std::int64_t chrom_size;
    std::int64_t bin;
    const char* name;
  };
  // In doubles 0.000123 x 10^6 is 123.00000000000001 and 0.000249 x 10^6
  // is 248.99999999999997: the bin is the nearest whole number of bp.
  const Case cases[] = {
      {1, "", "", 0, 1000000, "."},
      {0.3, "chr2", "", 0, 300000, "chr2"},
      {0.000123, "X", "", 0, 123, "X"},
      {0.000249, "", "", 0, 249, "."},
      {1, "", "chr9", 2500000, 1000000, "chr9"},
      {1, "chr9", "chr9", 2500000, 1000000, "chr9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.res);
    Settings settings;
    settings.resolution = c.res;
    settings.chrom = c.chrom;
    ContactData contacts;
    contacts.chrom = c.file_chrom;
    contacts.chrom_size = c.chrom_size;
    const BeadGenome genome = bead_genome(settings, contacts);
    EXPECT_EQ(genome.bin_size, c.bin);
    EXPECT_EQ(genome.chrom, c.name);
    EXPECT_EQ(genome.chrom_size, c.chrom_size);
    // Beads count from 1, so bead 3 starts two bins in: with a bin of 249 that is 498. A bin cut
    // down to 248 would shift every later bead further.
    EXPECT_EQ(genome.start(3), 2 * c.bin);
  }
}

// Every case must find the chromosome's name and length in the header of the pairs file, whichever
// way the run keeps or drops its contacts.
TEST(ExtraOutputs, APairsFileGivesTheChromosomeAndItsLength) {
  // chr9 of 2.5 Mb: at 1 Mb three beads, the last one half a bin; at 300 kb
  // (two stages) nine, the last one 100 kb.
  const std::string pairs =
      "## pairs format v1.0\n#chromsize: chr9 2500000\n#columns: readID chr1 pos1 chr2 pos2 strand1 strand2\n"
      ".\tchr9\t100\tchr9\t1500000\t+\t+\n.\tchr9\t1200000\tchr9\t2400000\t+\t+\n";
  struct Case {
    const char* what;
    std::vector<std::string> args;
    long long bin;
  };
  const Case cases[] = {
      {"the file's one chromosome", {"-res", "1"}, 1000000},
      {"named by -chrom", {"-res", "1", "-chrom", "chr9"}, 1000000},
      {"the contacts kept by the count cost and the report", {"-res", "1", "-counts", "1", "-report", "r.json"},
       1000000},
      {"two stages, the coarse contacts kept by the count cost", {"-res", "0.3", "-counts", "1"}, 300000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = {"-i", "c.pairs", "-seed", "1", "-table", "t.tsv", "-cif", "c.cif"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult r = run_tool(args, {{"c.pairs", pairs}});
    ASSERT_EQ(r.status, 0) << r.out;
    // The division rounds up so that a partial last bin still gets a bead: (2500000 + 299999) /
    // 300000 gives 9, and (2500000 + 999999) / 1000000 gives 3.
    const long long length = 2500000, beads = (length + c.bin - 1) / c.bin;
    const auto table = rows_of(r.file("t.tsv"), '\t');
    const auto cif = read_with_gemmi(r.dir + "/c.cif");
    ASSERT_EQ(table.size(), static_cast<std::size_t>(beads + 1));
    ASSERT_EQ(cif.beads.size(), static_cast<std::size_t>(beads));
    for (long long k = 1; k <= beads; ++k) {
      // Only the last bead is cut at the chromosome's end: bead 9 at 300000 bp would run to
      // 2700000 but must stop at 2500000, having started at 2400000.
      const std::string start = std::to_string((k - 1) * c.bin), end = std::to_string(std::min(k * c.bin, length));
      EXPECT_EQ(table[static_cast<std::size_t>(k)][0] + " " + table[static_cast<std::size_t>(k)][1] + " " +
                    table[static_cast<std::size_t>(k)][2],
                "chr9 " + start + " " + end);
      EXPECT_EQ(cif.beads[static_cast<std::size_t>(k - 1)], std::to_string(k) + " chr9 " + start + " " + end);
    }
    EXPECT_EQ(cif.genome, std::to_string(c.bin) + " 2500000");
  }
}

// The contacts of this run come with no chromosome length, so the last of the 250 beads keeps its
// full bin, 249000000 to 250000000. No -o is given either, and the structure is expected under the
// name none1.
TEST(ExtraOutputs, WithoutChromTheTableNamesNone) {
  RunResult r = run_tool({"-i", example_contacts_path(), "-res", "1", "-seed", "7", "-table", "t.tsv"});
  ASSERT_EQ(r.status, 0) << r.out;
  const auto table = rows_of(r.file("t.tsv"), '\t');
  ASSERT_EQ(table.size(), 251u);
  EXPECT_EQ(table[250][0], ".");
  EXPECT_EQ(table[250][1], "249000000");
  EXPECT_EQ(table[250][2], "250000000");
  EXPECT_TRUE(r.has_file("none1"));
}

TEST(ExtraOutputs, FailuresNameTheFile) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string message;       // the whole output
    bool structure_written;
  };
  const Case cases[] = {
      {"more beads than PDB numbers: before any work",
       {"-res", "0.001", "-pdb", "s.pdb", "-cif", "s.cif"},
       "The PDB file s.pdb cannot number 249222 beads (at most 99999): write mmCIF with -cif instead\n", false},
      {"a PDB file that cannot be opened (single stage)",
       {"-res", "1", "-pdb", "missing/s.pdb"},
       "Unable to open the output file missing/s.pdb\n", false},
      {"a table that cannot be opened (two stages)",
       {"-res", "0.1", "-table", "missing/s.tsv", "-pdb", "s.pdb"},
       "Unable to open the output file missing/s.tsv\n", false},
      {"an mmCIF file that cannot be opened",
       {"-res", "0.25", "-cif", "missing/s.cif"},
       "Unable to open the output file missing/s.cif\n", false},
      {"a page that cannot be opened (an ensemble)",
       {"-res", "1", "-models", "2", "-html", "missing/s.html"},
       "Unable to open the output file missing/s.html\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = {"-i", example_contacts_path(), "-o", "structure.txt", "-seed", "7"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult r = run_tool(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, c.message);
    EXPECT_EQ(r.has_file("structure.txt"), c.structure_written);
    EXPECT_EQ(r.has_file("delta_matrix_out"), c.structure_written);
    for (const char* name : {"s.pdb", "s.cif", "s.tsv", "s.html"}) EXPECT_FALSE(r.has_file(name)) << name;
    EXPECT_EQ(r.err, "");
  }
}

TEST(ExtraOutputs, AWriteErrorDropsNoOtherOutput) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  const std::string dir = std::filesystem::path(temp_file("", "placeholder")).parent_path().string();
  const std::string link = dir + "/full.out";
  std::filesystem::create_symlink("/dev/full", link);
  // Each output in turn fills the disk; every other one is still written
  // whole, and the run ends on the one message.
  struct Case {
    const char* word;  // the option whose file is /dev/full
    const char* res;
  };
  const Case cases[] = {{"-pdb", "1"}, {"-cif", "0.1"}, {"-table", "1"}, {"-o", "0.1"}, {"-html", "1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    std::vector<std::string> args = {"-i", example_contacts_path(), "-res", c.res, "-seed", "7"};
    const std::pair<const char*, const char*> outputs[] = {
        {"-o", "s.txt"},   {"-pdb", "s.pdb"},       {"-cif", "s.cif"},
        {"-table", "s.tsv"}, {"-report", "r.json"}, {"-html", "s.html"}};
    for (const auto& [word, name] : outputs) {
      args.push_back(word);
      args.push_back(std::string(word) == c.word ? link : name);
    }
    RunResult r = run_tool(args);
    EXPECT_EQ(r.status, 1);
    const std::string message = "Unable to write the output file " + link + " completely! Is the disk full?\n";
    ASSERT_GE(r.out.size(), message.size());
    EXPECT_EQ(r.out.substr(r.out.size() - message.size()), message);
    for (const auto& [word, name] : outputs) {
      if (std::string(word) == c.word) continue;
      SCOPED_TRACE(name);
      ASSERT_TRUE(r.has_file(name));
      const std::string text = r.file(name);
      // Whole: each file's own last line.
      const std::string& last = std::string(word) == "-pdb"     ? "END\n"
                                : std::string(word) == "-report" ? "}\n"
                                : std::string(word) == "-html"   ? "</html>\n"
                                                                 : "\n";
      EXPECT_EQ(text.substr(text.size() - last.size()), last);
    }
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
