// Tests of the contacts reader: the bead count from the largest number of the
// file, the bins of the positions, the pairs and the dense contact matrix
// (read_contacts, dense_contact_matrix, read_correlation, in process), and its
// fatal messages (through the built tool, since they end the process).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "restraints/contacts_reader.h"
#include "support/run_binary.h"

namespace {

using Pairs = std::vector<std::pair<int, int>>;

// The reader written the plain way: a stream per line, the largest value
// tracked over every number, the bins taken by truncation.
ContactData naive_read(double resolution, const std::string& path) {
  std::ifstream in(path);
  std::string line;
  // Starting at 0 means that negative numbers never count and that a file without numbers gives
  // one bead.
  int largest = 0;
  std::vector<std::vector<double>> rows;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::vector<double> numbers;
    double v;
    // Extraction stops at the first thing that is not a number, so anything after a word on the
    // line is ignored.
    while (words >> v) {
      numbers.push_back(v);
      // The largest value is kept as a whole number, cut off before the division: 2999999.9
      // becomes 2999999, and at 1 Mb 2.999999 + 1 gives 3 beads.
      if (v >= largest) largest = static_cast<int>(v);
    }
    rows.push_back(numbers);
  }
  // The resolution is given in megabases and the positions in base pairs.
  const double bin = resolution * 1000000.0;
  ContactData data;
  data.bead_count = static_cast<int>(static_cast<double>(largest) / bin + 1.0);
  std::set<std::pair<int, int>> pairs;
  for (const auto& numbers : rows) {
    // Bins count from 1 here. at() throws on a row with fewer than two numbers, so this reference
    // is meant only for files whose rows all hold a pair.
    int a = static_cast<int>(numbers.at(0) / bin + 1.0);
    int b = static_cast<int>(numbers.at(1) / bin + 1.0);
    // Contacts inside one bin are dropped. The others are stored from 0 with the smaller bin
    // first, so both directions of a contact become one entry: 2500000 and 100 at 1 Mb are bins 3
    // and 1, stored as {0, 2}.
    if (a != b) pairs.insert({std::min(a, b) - 1, std::max(a, b) - 1});
  }
  // A set iterates in sorted order without duplicates, so the result can be compared directly with
  // the reader's vector.
  data.pairs.assign(pairs.begin(), pairs.end());
  return data;
}

struct ReadCase {
  const char* what;
  const char* contents;
  double resolution;
  int beads;
  // Bead indices counted from 0, smaller one first, in sorted order.
  Pairs pairs;
};

TEST(ContactsReader, BeadCountsAndPairs) {
  // Every number read on a line counts towards the bead count, but only the first two make a pair:
  // "0 1000000 9000000" gives ten beads and the single pair {0, 1}. At half a megabase, 600000 /
  // 500000 + 1 = 2.2 and 1100000 / 500000 + 1 = 3.2 are bins 2 and 3, hence the pair {1, 2}.
  const ReadCase cases[] = {
      {"one contact between the first and the last of three bins", "0 2000000\n", 1.0, 3, {{0, 2}}},
      {"a last line without a newline", "0 2000000", 1.0, 3, {{0, 2}}},
      {"999999 and 1000000 lie on either side of a boundary", "999999 1000000\n", 1.0, 2, {{0, 1}}},
      {"both positions in bin 2 set nothing", "1000000 1999999\n", 1.0, 2, {}},
      {"a third column larger than every position adds empty bins", "0 1000000 9000000\n", 1.0, 10, {{0, 1}}},
      {"the largest number is truncated, then divided", "0 2999999.9\n", 1.0, 3, {{0, 2}}},
      {"the largest number may stand in the first column", "5000000 0\n", 1.0, 6, {{0, 5}}},
      {"a negative further column plays no part", "0 1000000 -7000000\n", 1.0, 2, {{0, 1}}},
      {"repeated and reversed contacts give one pair",
       "0 2000000\n2000000 0\n0 2000000\n2500000 100\n", 1.0, 3, {{0, 2}}},
      {"all positions in one bin give no pair", "10 20\n30 999999\n0 0\n", 1.0, 1, {}},
      {"half a megabase", "0 2000000\n600000 1100000\n", 0.5, 5, {{0, 4}, {1, 2}}},
      {"a tenth of a megabase", "150000 350000\n", 0.1, 4, {{1, 3}}},
      {"lines ending in a carriage return", "0 2000000\r\n1000000 3000000\r\n", 1.0, 4, {{0, 2}, {1, 3}}},
      {"tabs and extra blanks", "\t0\t\t2000000  \n  1000000 3000000\t5\n", 1.0, 4, {{0, 2}, {1, 3}}},
      {"a word after the numbers is ignored", "0 2000000 chr1\n1000000 3000000abc\n", 1.0, 4, {{0, 2}, {1, 3}}},
      {"numbers after a word are not read", "0 1000000 x 9000000\n", 1.0, 2, {{0, 1}}},
      {"decimal and exponent notation", "0.0 2e6\n1.5E6 +3000000.0\n", 1.0, 4, {{0, 2}, {1, 3}}},
      {"the largest position a 32-bit integer holds", "0 2147483647\n", 1.0, 2148, {{0, 2147}}},
      {"pairs come out sorted", "5000000 1000000\n0 3000000\n4000000 0\n0 1000000\n", 1.0, 6,
       {{0, 1}, {0, 3}, {0, 4}, {1, 5}}},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::string path = temp_file(c.contents);
    ContactData data = read_contacts(c.resolution, path);
    EXPECT_EQ(data.bead_count, c.beads);
    EXPECT_EQ(data.pairs, c.pairs);
  }
}

TEST(ContactsReader, EmptyFileIsOneBeadWithoutContacts) {
  std::string path = temp_file("");
  ContactData data = read_contacts(1.0, path);
  // With no number to go by, the largest counts as 0, and 0 / bin + 1 is one bead. The reading
  // itself succeeds; it is the tool that stops on such a file, as EmptyFileHasNothingToFold
  // checks.
  EXPECT_EQ(data.bead_count, 1);
  EXPECT_TRUE(data.pairs.empty());
  EXPECT_EQ(read_correlation(1.0, path), Matrix({{0.0}}));
}

TEST(ContactsReader, DenseMatrixOfTheWorkedExamples) {
  // A contact sets both the entry and its mirror image, and the diagonal stays 0. A bead without
  // contacts, like the middle one here, keeps its row of zeros.
  EXPECT_EQ(read_correlation(1.0, temp_file("0 2000000\n")),
            Matrix({{0.0, 0.0, 1.0}, {0.0, 0.0, 0.0}, {1.0, 0.0, 0.0}}));
  Matrix ten = read_correlation(1.0, temp_file("0 1000000 9000000\n"));
  Matrix expected(10, std::vector<double>(10, 0.0));
  expected[0][1] = expected[1][0] = 1.0;
  EXPECT_EQ(ten, expected);
}

// The bundled sample: its known bead counts, and the same pairs as the
// plain reader gives.
TEST(ContactsReader, RealSampleAtThreeResolutions) {
  // The three counts fit one and the same largest number, between 249.2 and 249.3 million: at 0.1
  // Mb it lies in bin 2493, at 0.5 Mb in bin 499 and at 1 Mb in bin 250.
  const std::pair<double, int> resolutions[] = {{1.0, 250}, {0.5, 499}, {0.1, 2493}};
  for (auto [resolution, beads] : resolutions) {
    SCOPED_TRACE(resolution);
    ContactData data = read_contacts(resolution, example_contacts_path());
    EXPECT_EQ(data.bead_count, beads);
    // Without pairs the loop below would pass without having checked anything.
    ASSERT_FALSE(data.pairs.empty());
    for (auto [a, b] : data.pairs) {
      // Together these three keep both indices inside a bead_count by bead_count matrix and rule
      // out a bead in contact with itself.
      ASSERT_LE(0, a);
      ASSERT_LT(a, b);
      ASSERT_LT(b, data.bead_count);
    }
    EXPECT_TRUE(std::is_sorted(data.pairs.begin(), data.pairs.end()));
    // In a sorted list equal pairs stand next to each other, so finding no equal neighbours proves
    // that there are no duplicates at all.
    EXPECT_EQ(std::adjacent_find(data.pairs.begin(), data.pairs.end()), data.pairs.end());
    ContactData reference = naive_read(resolution, example_contacts_path());
    EXPECT_EQ(data.bead_count, reference.bead_count);
    EXPECT_EQ(data.pairs, reference.pairs);
  }
}

// A file of several megabytes, so that lines straddle the reader's chunks;
// lines of every length, some with a carriage return, a count or a word.
TEST(ContactsReader, LargeFileMatchesThePlainReader) {
  // The seed is fixed and the standard defines this generator's sequence, so every run builds the
  // same file.
  std::mt19937 gen(99);
  std::ostringstream text;
  for (int k = 0; k < 80000; ++k) {
    // Positions stay below 249000000. The periods 3, 5, 7, 11 and 4 used in this loop share no
    // factor, so the separators, counts, words, trailing blanks and line ends meet in every
    // combination.
    text << gen() % 249000000 << (k % 3 ? ' ' : '\t') << gen() % 249000000;
    if (k % 5 == 0) text << ' ' << gen() % 1000;
    if (k % 7 == 0) text << " chr1";
    if (k % 11 == 0) text << std::string(gen() % 40, ' ');
    text << (k % 4 == 0 ? "\r\n" : "\n");
  }
  // 248999999 is the largest position the loop could have produced, so this line settles the bead
  // count: 248999999 / 100000 + 1 gives 2490. A reader that lost an unfinished last line would
  // probably miss it.
  text << "1 248999999";  // no newline at the end
  const std::string contents = text.str();
  // The limit is 3 * 2^19 = 1572864 bytes. It guards the point of the test: a much smaller file
  // might fit into a single chunk.
  ASSERT_GT(contents.size(), std::size_t{3} << 19);
  std::string path = temp_file(contents);
  ContactData data = read_contacts(0.1, path);
  ContactData reference = naive_read(0.1, path);
  EXPECT_EQ(data.bead_count, reference.bead_count);
  // EXPECT_TRUE with the two sizes keeps a failure message short, where EXPECT_EQ would print the
  // contents of the vectors.
  EXPECT_TRUE(data.pairs == reference.pairs) << data.pairs.size() << " pairs vs " << reference.pairs.size();
}

// Several resolutions in one pass give what reading them one by one gives;
// a reading without its pairs has the same bead count and knows that pairs
// exist.
TEST(ContactsReader, ReadingsInOnePassMatchReadingsOneByOne) {
  const std::string path = example_contacts_path();
  // Results come back in the order of the requests, not sorted by resolution. The flag in a
  // request says whether the pairs are to be kept.
  std::vector<ContactReading> readings = read_contacts_once(
      path, {ReadingRequest{0.5, true}, ReadingRequest{0.01, true}, ReadingRequest{0.1, false}});
  ASSERT_EQ(readings.size(), 3u);
  for (const ContactReading& r : readings) EXPECT_EQ(r.failure, "");
  const ContactData coarse = read_contacts(0.5, path), fine = read_contacts(0.01, path);
  EXPECT_EQ(readings[0].data.bead_count, coarse.bead_count);
  EXPECT_EQ(readings[0].data.pairs, coarse.pairs);
  EXPECT_EQ(readings[1].data.bead_count, 24923);
  EXPECT_EQ(readings[1].data.pairs, fine.pairs);
  EXPECT_EQ(readings[2].data.bead_count, 2493);
  EXPECT_TRUE(readings[2].data.pairs.empty());
  EXPECT_TRUE(readings[2].data.any_pair);
  // Positions 0 and 10 share a bin at 1 Mb, so any_pair is false although the file has a line: it
  // tells whether two different bins are in contact, not whether anything was read.
  EXPECT_FALSE(read_contacts_once(temp_file("0 10\n"), {ReadingRequest{1.0, false}})[0].data.any_pair);
}

// A reading fails with its own first failure, whatever the other reading
// met: a bin number too large for a 32-bit integer at half a base pair a
// bin, and a negative position that both readings meet.
TEST(ContactsReader, EachReadingKeepsItsOwnFailure) {
  struct Case {
    const char* what;
    const char* contents;
    const char* coarse;  // "" when the coarse reading succeeds
    const char* fine;
  };
  const Case cases[] = {
      {"only the fine bins overflow", "0 10\n0 2000000000\n", "", "bin number a 32-bit integer cannot hold on line 2"},
      {"a negative position for both", "0 10\n5 -1\n", "negative position on line 2", "negative position on line 2"},
      {"the fine failure comes first", "0 10\n0 2000000000\n5 -1\n", "negative position on line 3",
       "bin number a 32-bit integer cannot hold on line 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The fine reading asks for no pairs, yet its bin numbers are still checked.
    std::vector<ContactReading> readings =
        read_contacts_once(temp_file(c.contents), {ReadingRequest{0.5, true}, ReadingRequest{5e-7, false}});
    ASSERT_EQ(readings.size(), 2u);
    // Success needs a branch of its own: searching for an empty string finds it in any message, so
    // the test in the else branch would pass even if the coarse reading had failed.
    if (*c.coarse == 0) EXPECT_EQ(readings[0].failure, "");
    else EXPECT_NE(readings[0].failure.find(c.coarse), std::string::npos) << readings[0].failure;
    EXPECT_NE(readings[1].failure.find(c.fine), std::string::npos) << readings[1].failure;
  }
}

TEST(ContactsReader, DenseMatrixOfTheRealSample) {
  ContactData data = read_contacts(1.0, example_contacts_path());
  Matrix m = read_correlation(1.0, example_contacts_path());
  ASSERT_EQ(m.size(), 250u);
  std::set<std::pair<int, int>> pairs(data.pairs.begin(), data.pairs.end());
  for (int i = 0; i < 250; ++i) {
    ASSERT_EQ(m[static_cast<std::size_t>(i)].size(), 250u);
    for (int j = 0; j < 250; ++j) {
      // The pairs hold the smaller index first, so ordering i and j finds the entry for both
      // halves of the matrix. A pair {i, i} is never stored, which makes the wanted diagonal 0.
      double want = pairs.count({std::min(i, j), std::max(i, j)}) ? 1.0 : 0.0;
      ASSERT_EQ(m[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)], want) << i << ", " << j;
    }
  }
}

// Fatal conditions: one message on standard output, status 1, nothing written.
struct FailCase {
  const char* what;
  const char* contents;
  std::string output;  // the whole of standard output
};

// Checks what every fatal stop has in common: status 1, neither output file created and nothing on
// standard error. The message goes to standard output, which each test examines itself.
void expect_stopped_before_writing(const RunResult& r) {
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(r.has_file("delta_matrix_out"));
  EXPECT_FALSE(r.has_file("none1"));
  EXPECT_EQ(r.err, "");
}

TEST(ContactsReaderTool, EmptyRowStopsTheRun) {
  // A row counts as empty when it does not begin with a number, so headers and lines that start
  // with a word get this message too. Blanks after the last newline form a row of their own,
  // whereas a final newline by itself does not.
  const std::string empty_row = "File :< c.txt >has an empty row\n";
  const FailCase cases[] = {
      {"an empty line in the middle", "0 2000000\n\n1000000 3000000\n", empty_row},
      {"a blank line at the end", "0 2000000\n1000000 3000000\n\n", empty_row},
      {"a line of white space only", "0 2000000\n \t \n1000000 3000000\n", empty_row},
      {"a carriage return alone", "0 2000000\r\n\r\n1000000 3000000\r\n", empty_row},
      {"a header line", "pos1 pos2\n0 2000000\n", empty_row},
      {"a line that begins with a word", "0 2000000\nchr1 1000000 3000000\n", empty_row},
      {"a lone newline", "\n", empty_row},
      {"blanks after the last newline", "0 2000000\n  ", empty_row},
      {"a carriage return after the last newline", "0 2000000\n\r", empty_row},
      {"a line that begins with a sign alone", "0 2000000\n- 5\n", empty_row},
  };
  for (const FailCase& c : cases) {
    SCOPED_TRACE(c.what);
    RunResult r = run_tool({"-i", "c.txt", "-res", "1"}, {{"c.txt", c.contents}});
    // The whole output is compared, so the tool may not print anything else before it stops.
    EXPECT_EQ(r.out, c.output);
    expect_stopped_before_writing(r);
  }
}

TEST(ContactsReaderTool, OpenErrorNamesThePathAsGiven) {
  const char* paths[] = {"missing.txt", "./no/such/dir/c.txt", "sub"};  // "sub" is a directory
  for (const char* path : paths) {
    SCOPED_TRACE(path);
    // The file sub/other.txt is there only so that "sub" exists as a directory. Some systems let a
    // directory be opened and fail only on reading it, but the tool must report an open error all
    // the same.
    RunResult r = run_tool({"-i", path, "-res", "1"}, {{"sub/other.txt", "0 2000000\n"}});
    EXPECT_EQ(r.out, std::string("File :< ") + path + " >open error\n");
    expect_stopped_before_writing(r);
  }
}

TEST(ContactsReaderTool, EmptyFileHasNothingToFold) {
  RunResult r = run_tool({"-i", "empty.txt", "-res", "1"}, {{"empty.txt", ""}});
  expect_stopped_before_writing(r);
  ASSERT_FALSE(r.out.empty());
  // The first line end is also the last character, so the output is exactly one line. Its wording
  // is left open apart from the file name.
  EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << r.out;
  EXPECT_NE(r.out.find("empty.txt"), std::string::npos) << r.out;
}

// Lines the reader rejects by its own rule: a one-line message naming the
// file and the line.
struct OwnRuleCase {
  const char* what;
  const char* contents;
  const char* line;  // "line N" the message must name
};

TEST(ContactsReaderTool, LinesOutsideWhatTheReaderHandles) {
  // Numbers must fit a 32-bit integer, so 2^31 = 2147483648 is refused while 2147483647 is
  // accepted in BeadCountsAndPairs. The limit holds for further columns too, since they count
  // towards the number of beads. A negative further column is accepted there; only the two
  // positions must not be negative.
  const OwnRuleCase cases[] = {
      {"a line with exactly one number", "0 2000000\n1000000 3000000\n5\n", "line 3"},
      {"a single number before a word", "0 2000000\n5 abc\n", "line 2"},
      {"a negative second position", "0 2000000\n0 -5\n", "line 2"},
      {"a negative first position", "0 2000000\n1000000 3000000\n-1 100\n", "line 3"},
      {"a position of 3000000000", "0 2000000\n0 3000000000\n", "line 2"},
      {"a position of exactly 2^31", "0 2147483648\n", "line 1"},
      {"a further column of 3000000000", "0 2000000\n0 100 3000000000\n", "line 2"},
  };
  for (const OwnRuleCase& c : cases) {
    SCOPED_TRACE(c.what);
    RunResult r = run_tool({"-i", "c.txt", "-res", "1"}, {{"c.txt", c.contents}});
    expect_stopped_before_writing(r);
    ASSERT_FALSE(r.out.empty());
    EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << r.out;
    // rfind with start 0 can match only at the beginning, so this asks whether the message starts
    // with the file's name in its usual frame.
    EXPECT_EQ(r.out.rfind("File :< c.txt >", 0), 0u) << r.out;
    EXPECT_NE(r.out.find(c.line), std::string::npos) << r.out;
  }
}

}  // namespace
