// Tests of the contacts reader's inputs beyond plain text, in process: the
// counts of the pairs, gzip in several members, the 4DN pairs grammar,
// cooler and HiC-Pro files, against hand arithmetic, the plain reading of the
// same contacts, and the pixels that the cooler tool itself dumps.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "restraints/contacts_reader.h"
#include "support/input_files.h"
#include "support/run_binary.h"

namespace {

using Pairs = std::vector<std::pair<int, int>>;
using Counts = std::vector<std::uint32_t>;

// A plain line's third number is its count; lines without one count 1; a
// pair's count is the sum over its lines, saturated at 2^32 - 1.
TEST(InputFormats, CountsOfPlainLines) {
  ContactData data = read_contacts(1.0, temp_file("0 2000000 3\n2000000 0\n0 2000000 7.9\n1000000 3000000 -2\n"));
  EXPECT_EQ(data.pairs, Pairs({{0, 2}, {1, 3}}));
  EXPECT_EQ(data.counts, Counts({11, 0}));
  ContactData big = read_contacts(1.0, temp_file("0 2000000 2147483647\n0 2000000 2147483647\n"));
  EXPECT_EQ(big.counts, Counts({4294967294u}));
  ContactData saturated =
      read_contacts(1.0, temp_file("0 2000000 2147483647\n0 2000000 2147483647\n2000000 0 2147483647\n"));
  EXPECT_EQ(saturated.counts, Counts({4294967295u}));
  EXPECT_EQ(saturated.bead_count, 2148);  // the third number still counts toward the largest number
}

// gzip members one after the other read as their joined text, zeros
// padding the file after a member (as gzip itself reads them) too.
TEST(InputFormats, GzipMembersReadAsThePlainText) {
  const std::string text = file_bytes(example_contacts_path());
  const std::size_t third = text.size() / 3;
  const std::string gz = temp_file(gzip_member(text.substr(0, third)) + gzip_member(text.substr(third, third)) +
                                       std::string(300000, '\0') + gzip_member(text.substr(2 * third)) +
                                       std::string(512, '\0'),
                                   "contacts.txt.gz");
  for (double resolution : {1.0, 0.01}) {
    ContactData plain = read_contacts(resolution, example_contacts_path()), packed = read_contacts(resolution, gz);
    EXPECT_EQ(packed.bead_count, plain.bead_count);
    EXPECT_EQ(packed.pairs, plain.pairs);
    EXPECT_EQ(packed.counts, plain.counts);
  }
}

TEST(InputFormats, PairsGrammar) {
  struct Case {
    const char* what;
    std::string text;
    std::string chrom;
    int beads;
    Pairs pairs;
    Counts counts;
    std::int64_t chrom_size;
  };
  const std::string head = "## pairs format v1.0\n";
  const Case cases[] = {
      {"the standard columns", head + "r1\tchr1\t0\tchr1\t2000000\t+\t-\n", "", 3, {{0, 2}}, {1}, 0},
      {"#columns: in another order",
       head + "#columns: pos2 chr2 strand1 pos1 chr1\n1000000\tchr1\t+\t3000000\tchr1\n", "chr1", 4, {{1, 3}}, {1}, 0},
      {"#columns: as pairtools writes them (chrom1, chrom2)",
       head + "#columns: readID chrom1 pos1 chrom2 pos2 strand1 strand2 pair_type\n"
              ".\tchr2\t10\tchr1\t3000000\t+\t-\tUU\n.\tchr1\t2000000\tchr1\t10\t+\t-\tUU\n",
       "chr1", 3, {{0, 2}}, {1}, 0},
      {"#chromsize: gives the bead count, ceil(4.5 Mb / 1 Mb)",
       head + "#chromsize: chr1 4500000\nr\tchr1\t10\tchr1\t1000000\t+\t+\n", "", 5, {{0, 1}}, {1}, 4500000},
      {"a position on the last base of a #chromsize: lies in the last bin",
       head + "#chromsize: chr1 4000000\nr\tchr1\t10\tchr1\t4000000\t+\t+\n", "", 4, {{0, 3}}, {1}, 4000000},
      {"-chrom keeps the lines of that chromosome only",
       head + "#chromsize: chr1 9000000\n#chromsize: chr2 3000000\nr\tchr1\t0\tchr1\t8000000\t+\t+\n"
              "r\tchr1\t0\tchr2\t2000000\t+\t+\nr\tchr2\t0\tchr2\t2000000\t+\t+\nr\tchr2\t2100000\tchr2\t10\t+\t+\n",
       "chr2", 3, {{0, 2}}, {2}, 3000000},
      {"without #chromsize the largest position of the chosen lines",
       head + "r\tchr1\t0\tchr1\t8000000\t+\t+\nr\tchr2\t0\tchr2\t2000000\t+\t+\n", "chr2", 3, {{0, 2}}, {1}, 0},
      {"CRLF and lone CR line ends", "## pairs format v1.0\r\nr\tchr1\t0\tchr1\t1000000\r\nr\tchr1\t0\tchr1\t1000000\r",
       "", 2, {{0, 1}}, {2}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ContactData data = read_contacts(1.0, temp_file(c.text, "contacts.pairs"), c.chrom);
    EXPECT_EQ(data.bead_count, c.beads);
    EXPECT_EQ(data.pairs, c.pairs);
    EXPECT_EQ(data.counts, c.counts);
    EXPECT_EQ(data.chrom_size, c.chrom_size);
  }
}

// The cooler library's GM12878 subsample, given a pairs header and
// gzip-compressed in two members: its chr1 lines are the bundled sample.
TEST(InputFormats, RealPairsSubsampleIsTheBundledSample) {
  const std::string rows =
      command_output("gzip -dc " + cooler_test_file("hg19.GM12878-MboI.pairs.subsample.sorted.txt.gz"));
  const std::string header = "## pairs format v1.0\n#columns: chr1 pos1 strand1 chr2 pos2 strand2\n";
  const std::string path = temp_file(gzip_member(header) + gzip_member(rows), "gm12878.pairs.gz");
  for (double resolution : {0.5, 0.01}) {
    ContactData pairs = read_contacts(resolution, path, "chr1");
    ContactData plain = read_contacts(resolution, example_contacts_path());
    EXPECT_EQ(pairs.bead_count, plain.bead_count);
    EXPECT_EQ(pairs.pairs, plain.pairs);
    EXPECT_EQ(pairs.counts, plain.counts);
    EXPECT_EQ(pairs.chrom, "chr1");
  }
}

// The cis pixels of `region` in a cooler (URI as the cooler tool takes it),
// dumped by the tool, binned at `to` bp from its `from` bp bins: pairs of
// different bins with their summed counts.
std::map<std::pair<int, int>, std::uint32_t> dumped(const std::string& uri, const std::string& region, long long from,
                                                   long long to) {
  std::istringstream in(command_output("/usr/bin/cooler dump --join -r " + region + " " + uri));
  std::map<std::pair<int, int>, std::uint32_t> out;
  std::string c1, c2;
  long long s1, e1, s2, e2, count;
  while (in >> c1 >> s1 >> e1 >> c2 >> s2 >> e2 >> count) {
    const int a = static_cast<int>(s1 / from * from / to), b = static_cast<int>(s2 / from * from / to);
    if (a != b && count > 0) out[{std::min(a, b), std::max(a, b)}] += static_cast<std::uint32_t>(count);
  }
  return out;
}

void expect_pixels(const ContactData& data, const std::map<std::pair<int, int>, std::uint32_t>& want) {
  ASSERT_EQ(data.pairs.size(), want.size());
  ASSERT_EQ(data.counts.size(), want.size());
  std::size_t k = 0;
  for (const auto& [pair, count] : want) {
    EXPECT_EQ(data.pairs[k], pair) << k;
    EXPECT_EQ(data.counts[k], count) << k;
    ++k;
  }
}

// Stored resolutions read as they are; others coarsened from the largest
// stored one that divides them (the .cool stores only 2 bp).
TEST(InputFormats, ToyCoolerFilesAgainstTheirDump) {
  const std::string cool = cooler_test_file("toy.symm.upper.2.cool");
  const std::string mcool = cooler_test_file("toy.symm.upper.2.mcool");
  struct Case {
    std::string path, chrom;
    long long bp, stored;
    std::string uri;
  };
  const Case cases[] = {
      {cool, "chr1", 2, 2, cool},
      {cool, "chr2", 8, 2, cool},
      {mcool, "chr1", 4, 4, mcool + "::resolutions/4"},
      {mcool, "chr2", 6, 2, mcool + "::resolutions/2"},
      {mcool, "chr1", 24, 8, mcool + "::resolutions/8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + " " + c.chrom + " " + std::to_string(c.bp));
    ContactData data = read_contacts(static_cast<double>(c.bp) * 1e-6, c.path, c.chrom);
    EXPECT_EQ(data.bead_count, (32 + c.bp - 1) / c.bp);  // both toy chromosomes are 32 bp long
    EXPECT_EQ(data.chrom_size, 32);
    expect_pixels(data, dumped(c.uri, c.chrom, c.stored, c.bp));
  }
}

TEST(InputFormats, YeastCoolerAgainstItsDump) {
  const std::string cool = cooler_test_file("yeast.10kb.cool");
  for (long long bp : {10000LL, 50000LL}) {
    SCOPED_TRACE(bp);
    ContactData data = read_contacts(static_cast<double>(bp) * 1e-6, cool, "chrIV");
    EXPECT_EQ(data.bead_count, (1531932 + bp - 1) / bp);
    EXPECT_EQ(data.chrom, "chrIV");
    expect_pixels(data, dumped(cool, "chrIV", 10000, bp));
  }
}

}  // namespace

namespace {

// HiC-Pro files written from a cooler file by the cooler tool's own dump:
// its bins (1-based indices) as X_abs.bed and its pixels as X.matrix.
std::string hicpro_from_cooler(const std::string& cool, const std::string& name) {
  const std::string stem = cool + "." + name;
  command_output("/usr/bin/cooler dump -t bins " + cool + " | awk 'BEGIN { OFS = \"\\t\" } { print $1, $2, $3, NR }' > " +
                 stem + "_abs.bed && /usr/bin/cooler dump -t pixels " + cool +
                 " | awk 'BEGIN { OFS = \"\\t\" } { print $1 + 1, $2 + 1, $3 }' > " + stem + ".matrix");
  return stem + ".matrix";
}

// The same pixels as the cooler file, at its bin size and coarser.
TEST(InputFormats, HicProFilesAgainstTheCoolerDump) {
  const std::string toy = cooler_test_file("toy.symm.upper.2.cool");
  const std::string yeast = cooler_test_file("yeast.10kb.cool");
  const std::string toy_matrix = hicpro_from_cooler(toy, "toy");
  const std::string yeast_matrix = hicpro_from_cooler(yeast, "yeast_10000");
  struct Case {
    std::string cool, matrix, chrom;
    long long from, bp, length;
  };
  const Case cases[] = {
      {toy, toy_matrix, "chr1", 2, 2, 32},
      {toy, toy_matrix, "chr2", 2, 8, 32},
      {yeast, yeast_matrix, "chrIV", 10000, 10000, 1531932},
      {yeast, yeast_matrix, "chrXII", 10000, 50000, 1078171},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.matrix + " " + c.chrom + " " + std::to_string(c.bp));
    ContactData data = read_contacts(static_cast<double>(c.bp) * 1e-6, c.matrix, c.chrom);
    EXPECT_EQ(data.bead_count, (c.length + c.bp - 1) / c.bp);
    EXPECT_EQ(data.chrom, c.chrom);
    EXPECT_EQ(data.chrom_size, c.length);
    expect_pixels(data, dumped(c.cool, c.chrom, c.from, c.bp));
  }
}

// Real counts (an ICE-normalised matrix) count as their nearest whole
// number, as a cooler file's real counts do; the bed file of X_iced.matrix
// is X_abs.bed, and -bed names any other.
TEST(InputFormats, HicProRealCountsAndTheBedFileItNames) {
  const std::string bed = "a\t0\t100\t1\na\t100\t200\t2\na\t200\t250\t3\nb\t0\t100\t4\nb\t100\t120\t5\n";
  const std::string matrix = "1\t1\t5.5\n1\t2\t2.6\n1\t3\t0.4\n2\t3\t1e1\n1\t4\t9\n4\t5\t3.5\n";
  const std::string iced = temp_file(matrix, "s_100_iced.matrix");
  const std::string dir = iced.substr(0, iced.rfind('/') + 1);
  std::ofstream(dir + "s_100_abs.bed", std::ios::binary) << bed;
  ContactData a = read_contacts(1e-4, iced, "a");
  EXPECT_EQ(a.bead_count, 3);
  EXPECT_EQ(a.pairs, Pairs({{0, 1}, {0, 2}, {1, 2}}));
  EXPECT_EQ(a.counts, Counts({3, 0, 10}));
  ContactData coarse = read_contacts(2e-4, iced, "a");
  EXPECT_EQ(coarse.bead_count, 2);
  EXPECT_EQ(coarse.pairs, Pairs({{0, 1}}));
  EXPECT_EQ(coarse.counts, Counts({10}));
  ContactData b = read_contacts(1e-4, temp_file(matrix, "other.txt"), "b", dir + "s_100_abs.bed");
  EXPECT_EQ(b.bead_count, 2);
  EXPECT_EQ(b.chrom_size, 120);
  EXPECT_EQ(b.pairs, Pairs({{0, 1}}));
  EXPECT_EQ(b.counts, Counts({4}));
}

}  // namespace
