// Tests of the structure writers: the coordinate list file (fields of width
// 8, right-aligned, no separator), its standard-output fallback, the
// write-error report, the PDB-style columns and the fine-structure layout.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/model_fixture.h"

namespace {

using fixture::Bead;

// Makes an empty directory under a fresh temporary name. Any file at that path has to go first,
// because a directory cannot be created over it; removing a path that does not exist is no error.
// The caller deletes the directory with remove_all.
std::string temp_dir() {
  std::string path = fixture::new_temp_path();
  std::filesystem::remove(path);
  std::filesystem::create_directory(path);
  return path;
}

TEST(StructureWriters, CoordinateListLines) {
  struct Case {
    Bead bead;
    const char* line;
  };
  // Numbers carry at most six significant digits and change to exponent form as printf's %g does:
  // 123456.7 is rounded to 123457, 1e6 becomes 1e+06 and 1e-5 becomes 1e-05, while 0.0001 stays in
  // plain decimals.
  const Case cases[] = {
      {{12, 7, 130}, "      12       7     130\n"},
      {{0, -3, 4.2}, "       0      -3     4.2\n"},
      {{0.5, -0.25, 123456.7}, "     0.5   -0.25  123457\n"},
      {{1e6, 1e-5, 0.0001}, "   1e+06   1e-05  0.0001\n"},
      // Eight characters or more leave no blank before the value.
      {{0.000125, -1.2e6, 7}, "0.000125-1.2e+06       7\n"},
      {{0.00012345, 1.5e-300, -123456789}, "0.000123451.5e-300-1.23457e+08\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    fixture::ModelSetup setup;
    setup.beads = {c.bead};
    auto model = fixture::build_model(setup);
    const std::string path = fixture::new_temp_path();
    // Nothing may reach standard output when the file opens, since coordinates are printed there
    // only as the fallback.
    EXPECT_EQ(fixture::stdout_of([&] { model->print_list_to_file(path.c_str()); }), "");
    EXPECT_EQ(fixture::read_file(path), c.line);
    std::filesystem::remove(path);
  }
}

TEST(StructureWriters, CoordinateListFileHoldsBeadCountLinesInChainOrder) {
  fixture::ModelSetup setup;
  setup.beads = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}};
  setup.bead_count = 3;  // the model's count, not the list's, decides
  auto model = fixture::build_model(setup);
  const std::string path = fixture::new_temp_path();
  // An existing file is emptied first.
  { std::ofstream(path) << "old contents that are longer than the new ones...........................\n"; }
  model->print_list_to_file(path.c_str());
  EXPECT_EQ(fixture::read_file(path), "       1       2       3\n       4       5       6\n       7       8       9\n");
  std::filesystem::remove(path);
}

TEST(StructureWriters, AFileThatCannotBeOpenedGoesToStandardOutput) {
  fixture::ModelSetup setup;
  setup.beads = {{12, 7, 130}, {1, 2, 3}};
  auto model = fixture::build_model(setup);
  const std::string dir = temp_dir();
  // The directory "missing" is never created, so opening fails whatever rights the test runs with.
  // A file made unreadable by its permissions would still open for root.
  const std::string path = dir + "/missing/structure.txt";
  const std::string out = fixture::stdout_of([&] { model->print_list_to_file(path.c_str()); });
  // The warning has no line end of its own, so the first coordinate line follows on the same line.
  EXPECT_EQ(out,
            "Unable to open the output file! Print the coordinates onto screen!      12       7     130\n"
            "       1       2       3\n");
  EXPECT_FALSE(std::filesystem::exists(path));
  std::filesystem::remove_all(dir);
}

TEST(StructureWriters, AWriteErrorAfterOpeningEndsTheRunWithStatusOne) {
  // On Linux /dev/full opens normally and then refuses every write as if the disk were full. This
  // separates a write error from an open error, which would print the coordinates instead.
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  fixture::ModelSetup setup;
  // Twenty lines of 25 characters make only 500 bytes, which a buffered writer may hold until it
  // flushes or closes the file, so the error can surface as late as that.
  for (int k = 0; k < 20; ++k) setup.beads.push_back({double(k), double(k), double(k)});
  auto model = fixture::build_model(setup);
  const std::string out = fixture::stdout_of_fatal([&] { model->print_list_to_file("/dev/full"); });
  EXPECT_NE(out.find("/dev/full"), std::string::npos) << out;
  // Every coordinate line for these beads has a run of at least six blanks, because values from 0
  // to 19 stand right-aligned in fields of eight. Finding no such run means that the fallback did
  // not start.
  EXPECT_EQ(out.find("      "), std::string::npos) << "no coordinates on standard output: " << out;
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out.back(), '\n');
}

TEST(StructureWriters, PdbListingColumns) {
  fixture::ModelSetup setup;
  setup.beads = {{12, 7, 130}, {-4.5, 0.125, 99999}, {123456789, 1, 2}};
  setup.bead_count = 3;
  auto model = fixture::build_model(setup);
  const std::string out = fixture::stdout_of([&] { model->print_pdb_format(); });

  std::vector<std::string> lines;
  for (std::size_t start = 0; start < out.size();) {
    std::size_t end = out.find('\n', start);
    // Besides checking the format, this keeps the loop finite: with no line end found, end + 1
    // would wrap to 0 and the scan would start over.
    ASSERT_NE(end, std::string::npos) << "every line ends with a line end";
    lines.push_back(out.substr(start, end - start));
    start = end + 1;
  }
  ASSERT_EQ(lines.size(), 3u);
  struct Case {
    std::size_t line;
    const char* x;
    const char* y;
    const char* z;
  };
  // The third line is checked apart from these. Its x prints as 1.23457e+08, eleven characters in
  // a field of eight, so y begins at column 42 instead of 39 and the fixed columns no longer
  // apply.
  const Case cases[] = {{0, "      12", "       7", "     130"}, {1, "    -4.5", "   0.125", "   99999"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string& l = lines[c.line];
    // The record ends with the z field at column 54, and no occupancy or later field follows. The
    // assertion also keeps the column lookups below inside the string.
    ASSERT_EQ(l.size(), 54u);
    // Columns counted from 1, as the PDB format counts them.
    auto columns = [&](int from, int to) { return l.substr(static_cast<std::size_t>(from - 1), static_cast<std::size_t>(to - from + 1)); };
    EXPECT_EQ(columns(1, 6), "ATOM  ");
    EXPECT_EQ(columns(7, 11), "     ");
    EXPECT_EQ(columns(12, 12), " ");
    EXPECT_EQ(columns(13, 16), "  CA");
    EXPECT_EQ(columns(17, 17), " ");
    EXPECT_EQ(columns(18, 20), "MET");
    EXPECT_EQ(columns(21, 21), " ");
    EXPECT_EQ(columns(22, 22), "A");
    EXPECT_EQ(columns(23, 30), "        ");
    EXPECT_EQ(columns(31, 38), c.x);
    EXPECT_EQ(columns(39, 46), c.y);
    EXPECT_EQ(columns(47, 54), c.z);
  }
  // A value longer than its field shifts the later columns.
  EXPECT_EQ(lines[2], "ATOM" + std::string(10, ' ') + "CA MET A" + std::string(8, ' ') + "1.23457e+08       1       2");
}

TEST(StructureWriters, FineStructureLines) {
  fixture::ModelSetup setup;
  setup.beads = {{0, 0, 0}, {3, 0, 0}};
  setup.fine_beads = {{4.2, 6.6, 1.8}, {0.1234567, 1e6, -3}, {10, 11, 12}};
  setup.fine_bead_count = 0;  // the fine chain's own count decides
  auto model = fixture::build_model(setup);
  const std::string path = fixture::new_temp_path();
  bool opened = false;
  EXPECT_TRUE(model->print_fine_structure(path, &opened));
  EXPECT_TRUE(opened);
  // Lines are numbered from 0, followed by eight blanks. The values have single blanks between
  // them and no fixed width, again with six significant digits: 0.1234567 is written as 0.123457.
  EXPECT_EQ(fixture::read_file(path),
            "0        4.2 6.6 1.8\n"
            "1        0.123457 1e+06 -3\n"
            "2        10 11 12\n");
  std::filesystem::remove(path);

  const std::string dir = temp_dir();
  // The flag is set to the opposite of what is expected before each of the two failing calls, so
  // the test passes only if the call itself writes it.
  opened = true;
  EXPECT_FALSE(model->print_fine_structure(dir + "/missing/fine.txt", &opened));
  EXPECT_FALSE(opened);
  std::filesystem::remove_all(dir);
  if (std::filesystem::exists("/dev/full")) {
    opened = false;
    // Opened but not written: the result is false while the flag is true. With the missing
    // directory above both are false, and this is how a caller tells the two failures apart.
    EXPECT_FALSE(model->print_fine_structure("/dev/full", &opened));
    EXPECT_TRUE(opened);
  }
}

}  // namespace
