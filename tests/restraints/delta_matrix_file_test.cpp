// Tests of the file "delta_matrix_out": its layout (every entry in the
// stream's default text form followed by one blank, one line per row), the
// matrix a run writes into it, and the run's end when the file cannot be
// opened or written.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "restraints/delta_matrix_file.h"
#include "support/run_binary.h"

namespace fs = std::filesystem;

namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The layout built with a default-formatted stream.
std::string stream_layout(const Matrix& m) {
  std::ostringstream o;
  for (const auto& row : m) {
    for (double v : row) o << v << ' ';
    o << '\n';
  }
  return o.str();
}

std::string g_text(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

// Runs the write in a fresh directory (the file name is fixed and relative)
// and returns what it left there.
std::string write_and_read(const Matrix& m) {
  const std::string dir = fs::path(temp_file("", "unused")).parent_path().string();
  const fs::path before = fs::current_path();
  fs::current_path(dir);
  write_delta_matrix_file(m);
  fs::current_path(before);
  return read_file(dir + "/delta_matrix_out");
}

TEST(DeltaMatrixFile, LayoutOfSmallMatrices) {
  EXPECT_EQ(write_and_read({{0.0}}), "0 \n");
  EXPECT_EQ(write_and_read({}), "");
  const double v = std::exp(-0.5) + std::exp(-2.5);
  const std::string t = g_text(v);
  EXPECT_EQ(write_and_read({{0.0, v, 0.0}, {v, 0.0, v}, {0.0, v, 0.0}}),
            "0 " + t + " 0 \n" + t + " 0 " + t + " \n0 " + t + " 0 \n");
}

TEST(DeltaMatrixFile, NumbersAsTheStreamWritesThem) {
  const Matrix m = {
      {0.0, 1.0, 0.1 + 0.2, 1e-5, 0.0001},
      {123456.0, 1234567.0, 999999.5, 4.9406564584124654e-324, 1.0 / 3.0},
      {-0.0, 2.0 / 3.0, std::exp(-745.0), 0.99999949, 0.999999951},
  };
  EXPECT_EQ(write_and_read(m), stream_layout(m));
}

// Large enough to be written in several chunks.
TEST(DeltaMatrixFile, LargeMatrixAsTheStreamWritesIt) {
  std::mt19937 gen(17);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  const std::size_t n = 700;
  Matrix m(n, std::vector<double>(n, 0.0));
  for (auto& row : m)
    for (double& v : row) v = gen() % 4 == 0 ? 0.0 : std::pow(u(gen), 8.0);
  std::string written = write_and_read(m);
  ASSERT_GT(written.size(), std::size_t{1} << 21);
  EXPECT_TRUE(written == stream_layout(m));
}

// A run on three bins at 1 Mb: positions 0 and 2000000 are one contact
// between the first and the last bin.
TEST(DeltaMatrixFileTool, SingleStageRunWritesTheWorkedExample) {
  RunResult r = run_tool({"-i", "c.txt", "-res", "1", "-seed", "1"}, {{"c.txt", "0 2000000\n"}});
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string v = g_text(std::exp(-0.5) + std::exp(-2.5));
  EXPECT_EQ(r.file("delta_matrix_out"), "0 " + v + " 0 \n" + v + " 0 " + v + " \n0 " + v + " 0 \n");
}

// A two-stage run writes the 500 kb matrix, not the one at the target
// resolution.
TEST(DeltaMatrixFileTool, TwoStageRunWritesTheCoarseMatrix) {
  RunResult r = run_tool({"-i", "c.txt", "-res", "0.25", "-seed", "1"}, {{"c.txt", "0 2000000\n"}});
  ASSERT_EQ(r.status, 0) << r.out;
  // At 500 kb: five bins, one contact between bins 1 and 5 (rows 0 and 4).
  Matrix expected(5, std::vector<double>(5, 0.0));
  for (int i = 0; i < 5; ++i)
    for (int j = i + 1; j < 5; ++j) {
      if (i == 0 && j == 4) continue;
      double v = std::exp(-((0.0 - i) * (0.0 - i) + (4.0 - j) * (4.0 - j)) / 2.0) +
                 std::exp(-((4.0 - i) * (4.0 - i) + (0.0 - j) * (0.0 - j)) / 2.0);
      expected[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = v > 1.0 ? 1.0 : v;
      expected[static_cast<std::size_t>(j)][static_cast<std::size_t>(i)] = v > 1.0 ? 1.0 : v;
    }
  EXPECT_EQ(r.file("delta_matrix_out"), stream_layout(expected));
}

TEST(DeltaMatrixFileTool, CannotOpenTheFile) {
  // "delta_matrix_out" is a directory in the run directory.
  RunResult r = run_tool({"-i", "c.txt", "-res", "1", "-seed", "1"},
                         {{"c.txt", "0 2000000\n"}, {"delta_matrix_out/keep", ""}});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "Target resolution: 1 Mb. A structure with 3 beads will be generated.\n"
            "Reading Hi-C data and generating the delta matrix.\n"
            "Generating 1000 kb structure\n"
            "Unable to open the output the delta matrix! ");
  EXPECT_FALSE(r.has_file("none1"));
}

TEST(DeltaMatrixFileTool, FullDiskIsAFailure) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this machine";
  const std::string contacts = temp_file("0 2000000\n");
  const std::string dir = fs::path(contacts).parent_path().string();
  fs::create_symlink("/dev/full", dir + "/delta_matrix_out");
  RunResult r = run_tool_in(dir, {"-i", contacts, "-res", "1", "-seed", "1"});
  EXPECT_EQ(r.status, 1) << r.out;
  // The run stops at the file, with a message of one line that names it.
  EXPECT_EQ(r.out.find("Initialization"), std::string::npos) << r.out;
  ASSERT_FALSE(r.out.empty());
  EXPECT_EQ(r.out.back(), '\n');
  std::string last = r.out.substr(0, r.out.size() - 1);
  last = last.substr(last.rfind('\n') + 1);
  EXPECT_NE(last.find("delta_matrix_out"), std::string::npos) << r.out;
  EXPECT_FALSE(fs::exists(dir + "/none1"));
}

}  // namespace
