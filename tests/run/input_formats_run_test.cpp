// Tests of the input formats through the built tool: the same contacts as
// 4DN pairs (plain and gzip), .cool, .mcool, HiC-Pro and .hic give the plain file's run
// byte for byte (standard output, "delta_matrix_out", the structure), and
// every bad input of these formats stops the run with its one line.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "support/hic_writer.h"
#include "support/input_files.h"
#include "support/run_binary.h"

namespace {

// At 1 Mb (one stage) and at 10 kb (two stages: 500 kb and 10 kb from the same file).
TEST(InputFormatsRun, EveryFormatGivesThePlainRun) {
  const SampleInputs& inputs = sample_inputs();
  for (const char* res : {"1", "0.01"}) {
    SCOPED_TRACE(res);
    const RunResult plain = run_tool({"-i", example_contacts_path(), "-res", res, "-seed", "7", "-o", "s.txt"});
    ASSERT_EQ(plain.status, 0) << plain.out;
    const std::vector<std::vector<std::string>> runs = {
        {"-i", inputs.pairs, "-chrom", "chr1"},
        {"-i", inputs.pairs_gz},
        {"-i", inputs.cool, "-chrom", "chr1"},
        {"-i", inputs.mcool},
        {"-i", inputs.hicpro},
        {"-i", inputs.hic8},
        {"-i", inputs.hic9, "-chrom", "chr1"},
    };
    for (std::vector<std::string> args : runs) {
      SCOPED_TRACE(args[1]);
      args.insert(args.end(), {"-res", res, "-seed", "7", "-o", "s.txt"});
      const RunResult r = run_tool(args);
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.out, plain.out);
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(r.file("delta_matrix_out"), plain.file("delta_matrix_out"));
      EXPECT_EQ(r.file("s.txt"), plain.file("s.txt"));
    }
  }
}

TEST(InputFormatsRun, BadInputsStopTheRun) {
  struct Case {
    const char* what;
    std::map<std::string, std::string> files;
    std::vector<std::string> args;
    std::string out;
  };
  const std::string head = "## pairs format v1.0\n";
  const std::string row = "r\tchr1\t10\tchr1\t3000000\t+\t+\n";
  std::string thirty_names = head;
  for (int k = 1; k <= 30; ++k) thirty_names += "r\tc" + std::to_string(k) + "\t1\tc" + std::to_string(k) + "\t5\n";
  const std::string gz = gzip_member(file_bytes(example_contacts_path()));
  std::string bad_block = gz;
  bad_block[10] = static_cast<char>(0xff);  // the first deflate block: final, of the reserved type
  const std::string cool = file_bytes(cooler_test_file("toy.symm.upper.2.cool"));
  const std::string mcool = file_bytes(cooler_test_file("toy.symm.upper.2.mcool"));
  const std::string hdf5_signature = "\x89HDF\r\n\x1a\n";
  const std::string hicpro_bed = "chr1\t0\t1000000\t1\nchr1\t1000000\t2000000\t2\nchr1\t2000000\t2500000\t3\n";
  // A small .hic file (the test writer) and copies of it damaged in one place.
  HicContent small;
  small.chroms = {{"c1", 3000000, {{10, 2500000, 2.0f}, {1500000, 2900000, 1.0f}}}, {"c2", 2000000, {{5, 1500000, 1.0f}}}};
  small.resolutions = {1000000};
  const std::string hic = hic_file(small);
  const HicBlockPlace block = hic_blocks(small, 1000000).at(0);
  auto patched = [&hic](std::size_t at, const std::string& bytes) { return hic.substr(0, at) + bytes + hic.substr(at + bytes.size()); };
  const std::string place = hic_block_record(block, static_cast<std::int32_t>(block.size));
  const std::size_t listed = hic.find(place);
  const std::string far = hic_block_record(block, 0x7fffffff);
  HicContent fragments = small;
  fragments.resolutions = {};
  fragments.fragment_resolutions = {1, 5};
  const std::string hic_error = "File :< c.hic >is a .hic file that cannot be read: ";
  const Case cases[] = {
      {"a truncated .hic header", {{"c.hic", hic.substr(0, 20)}}, {}, hic_error + "its header is truncated\n"},
      {"a .hic file of version 7",
       {{"c.hic", patched(4, std::string("\x07", 1))}},
       {},
       "File :< c.hic >is a .hic file of version 7: the reader takes versions 8 and 9\n"},
      {"a truncated .hic file",
       {{"c.hic", hic.substr(0, hic.size() * 3 / 5)}},
       {"-chrom", "c1"},
       hic_error + "its master index lies past the end of the file\n"},
      {"a .hic block past the end", {{"c.hic", patched(listed, far)}}, {"-chrom", "c1"}, hic_error + "a block of c1 lies past the end of the file\n"},
      {"a corrupt zlib block",
       {{"c.hic", patched(static_cast<std::size_t>(block.position) + 2, "\xff\xff\xff\xff")}},
       {"-chrom", "c1"},
       "File :< c.hic >is a .hic file with a corrupt zlib block (a block of c1)\n"},
      {"fragment resolutions only",
       {{"c.hic", hic_file(fragments)}},
       {"-chrom", "c1"},
       "File :< c.hic >is a .hic file of fragment resolutions only: the reader takes base-pair resolutions\n"},
      {"a chromosome the .hic file does not hold",
       {{"c.hic", hic}},
       {"-chrom", "c9"},
       "File :< c.hic >has no chromosome c9 (its chromosomes: c1, c2)\n"},
      {"no .hic resolution divides the one asked for",
       {{"c.hic", hic}},
       {"-chrom", "c1", "-res", "1.5"},
       "File :< c.hic >has no resolution that divides 1500000 bp (it stores 1000000 bp)\n"},
      {"-balance KR where the .hic file has no KR vector",
       {{"c.hic", hic}},
       {"-chrom", "c1", "-counts", "1", "-balance", "KR"},
       "File :< c.hic >stores no KR normalization vector of c1 at 1000 kb (or a resolution that divides it): -balance "
       "KR needs a .hic file that holds one; -balance ice balances them here\n"},
      {"a chromosome the pairs file does not hold",
       {{"c.pairs", head + "#chromsize: chr1 4000000\n#chromsize: chr2 5000000\n" + row}},
       {"-chrom", "chrZ"},
       "File :< c.pairs >has no chromosome chrZ (its chromosomes: chr1, chr2)\n"},
      {"the first 25 of 30 names",
       {{"c.pairs", thirty_names}},
       {"-chrom", "chrZ"},
       "File :< c.pairs >has no chromosome chrZ (its chromosomes: c1, c2, c3, c4, c5, c6, c7, c8, c9, c10, c11, c12, "
       "c13, c14, c15, c16, c17, c18, c19, c20, c21, c22, c23, c24, c25 and 5 more)\n"},
      {"several chromosomes and no -chrom",
       {{"c.pairs", head + row + "r\tchr1\t10\tchr2\t3000000\t+\t+\n"}},
       {},
       "File :< c.pairs >holds several chromosomes (chr1, chr2): choose one with -chrom\n"},
      {"too few columns", {{"c.pairs", head + row + "r\tchr1\t10\tchr1\n"}}, {}, "File :< c.pairs >has too few columns on line 3\n"},
      {"#columns: without pos2",
       {{"c.pairs", head + "#columns: readID chr1 pos1 chr2 strand1\n"}},
       {},
       "File :< c.pairs >has a #columns: line without chr1, pos1, chr2 and pos2 on line 2\n"},
      {"a position that is no number",
       {{"c.pairs", head + "#columns: chr1 pos1 chr2 pos2\nchr1\t12x\tchr1\t5\n"}},
       {},
       "File :< c.pairs >has a position that is no number on line 3\n"},
      {"a position that is no number, in another chromosome's line",
       {{"c.pairs", head + row + "r\tchr2\t10\tchr2\t-\t+\t+\n"}},
       {"-chrom", "chr1"},
       "File :< c.pairs >has a position that is no number on line 3\n"},
      {"two sizes of one chromosome",
       {{"c.pairs", head + "#chromsize: chr1 4000000\n#chromsize: chr1 4000000\n#chromsize: chr1 2000000\n" + row}},
       {},
       "File :< c.pairs >has a second #chromsize: line for chr1, of another size on line 4\n"},
      {"a #chromsize after the rows",
       {{"c.pairs", head + row + "#chromsize: chr1 2000000\n"}},
       {},
       "File :< c.pairs >has a #chromsize: line after the first row on line 3\n"},
      {"a position beyond #chromsize",
       {{"c.pairs", head + "#chromsize: chr1 2000000\n" + row}},
       {},
       "File :< c.pairs >has a position beyond the size of chr1 on line 3\n"},
      {"the chosen chromosome gives one bead",
       {{"c.pairs", head + "r\tchr1\t10\tchr1\t30\t+\t+\nr\tchr2\t10\tchr2\t3000000\t+\t+\n"}},
       {"-chrom", "chr1"},
       "File :< c.pairs >gives a single bead at 1 Mb resolution: there is nothing to fold\n"},
      {"the chosen chromosome has no line of its own",
       {{"c.pairs", head + "#chromsize: chr1 4000000\n#chromsize: chr2 5000000\n" + row}},
       {"-chrom", "chr2"},
       "File :< c.pairs >gives no contact between two beads of chr2 at 1 Mb resolution: there is nothing to fold\n"},
      {"the same in two stages, named at the target resolution",
       {{"c.pairs", head + "#chromsize: chr1 4000000\n#chromsize: chr2 5000000\n" + row}},
       {"-chrom", "chr2", "-res", "0.1"},
       "File :< c.pairs >gives no contact between two beads of chr2 at 0.1 Mb resolution: there is nothing to fold\n"},
      {"the chromosome's lines join no two bins (its name from the file)",
       {{"c.pairs.gz", gzip_member(head + "r\tchr1\t10\tchr1\t30\t+\t+\nr\tchr1\t3000000\tchr1\t3000010\t+\t+\n")}},
       {},
       "File :< c.pairs.gz >gives no contact between two beads of chr1 at 1 Mb resolution: there is nothing to fold\n"},
      {"a truncated gzip stream",
       {{"c.txt.gz", gz.substr(0, gz.size() / 2)}},
       {},
       "File :< c.txt.gz >ends inside its gzip stream: the file is truncated\n"},
      {"a corrupt gzip stream", {{"c.txt.gz", bad_block}}, {}, "File :< c.txt.gz >has a corrupt gzip stream\n"},
      {"bytes after the last member that start none",
       {{"c.txt.gz", gz + "junk"}},
       {},
       "File :< c.txt.gz >has a corrupt gzip stream\n"},
      {"zeros after a member, then bytes that start none",
       {{"c.txt.gz", gz + std::string(100, '\0') + "junk"}},
       {},
       "File :< c.txt.gz >has a corrupt gzip stream\n"},
      {"a gzip member of zeros: one line of gigabytes",
       {{"c.txt.gz", gzip_member(std::string((std::size_t{1} << 26) + 1000, '\0'))}},
       {},
       "File :< c.txt.gz >has a line longer than 64 MiB on line 1\n"},
      {"a line past the limit after others",
       {{"c.txt", "1 5\n2 7\n" + std::string((std::size_t{1} << 26) + 1, '7')}},
       {},
       "File :< c.txt >has a line longer than 64 MiB on line 3\n"},
      {"a truncated HDF5 file",
       {{"c.cool", cool.substr(0, cool.size() / 2)}},
       {"-chrom", "chr1"},
       "File :< c.cool >is an HDF5 file that cannot be opened (damaged or truncated)\n"},
      {"an HDF5 signature and nothing after it",
       {{"c.cool", hdf5_signature + std::string(4096, '\0')}},
       {},
       "File :< c.cool >is an HDF5 file that cannot be opened (damaged or truncated)\n"},
      {"a chromosome the cooler does not hold",
       {{"c.cool", cool}},
       {"-chrom", "chr9"},
       "File :< c.cool >has no chromosome chr9 (its chromosomes: chr1, chr2)\n"},
      {"a cooler of several chromosomes and no -chrom",
       {{"c.cool", cool}},
       {},
       "File :< c.cool >holds several chromosomes (chr1, chr2): choose one with -chrom\n"},
      {"no stored resolution divides the one asked for",
       {{"c.mcool", mcool}},
       {"-chrom", "chr1", "-res", "0.5000011"},
       "File :< c.mcool >has no resolution that divides 500001 bp (it stores 2, 4, 8, 16, 32 bp)\n"},
      {"a cooler of bins of varying size",
       {{"c.cool", file_bytes(cooler_test_file("toy.symm.upper.var.cool"))}},
       {"-chrom", "chr1"},
       "File :< c.cool >is a cooler file of bins of varying size: the reader takes fixed bins only\n"},
      {"a HiC-Pro matrix without its bed file",
       {{"c.matrix", "1\t2\t3\n"}},
       {},
       "File :< c.matrix >is a HiC-Pro matrix whose bed file c_abs.bed is missing (name it with -bed)\n"},
      {"-bed naming a file that is missing",
       {{"c.matrix", "1\t2\t3\n"}},
       {"-bed", "b.bed"},
       "File :< c.matrix >is a HiC-Pro matrix whose bed file b.bed is missing (name it with -bed)\n"},
      {"a matrix bin the bed file does not hold",
       {{"c.matrix", "1\t2\t3\n1\t4\t1\n"}, {"c_abs.bed", hicpro_bed}},
       {},
       "File :< c.matrix >has a bin that c_abs.bed does not hold on line 2\n"},
      {"a matrix line of two numbers",
       {{"c.matrix", "1\t2\t3\n1\t2\n"}, {"c_abs.bed", hicpro_bed}},
       {},
       "File :< c.matrix >has a line that is not 'bin bin count' on line 2\n"},
      {"a matrix bin that is no whole number",
       {{"c.matrix", "1.5\t2\t3\n"}, {"c_abs.bed", hicpro_bed}},
       {},
       "File :< c.matrix >has a line that is not 'bin bin count' on line 1\n"},
      {"a bed line without its index",
       {{"c.matrix", "1\t2\t3\n"}, {"c_abs.bed", "chr1\t0\t1000000\n"}},
       {},
       "File :< c_abs.bed >has a line that is not 'chromosome start end index' on line 1\n"},
      {"bed indices out of order",
       {{"c.matrix", "1\t2\t3\n"}, {"c_abs.bed", "chr1\t0\t1000000\t1\nchr1\t1000000\t2000000\t3\n"}},
       {},
       "File :< c_abs.bed >has a bin index out of order on line 2\n"},
      {"a bed bin after a shorter one",
       {{"c.matrix", "1\t2\t3\n"}, {"c_abs.bed", "chr1\t0\t1000000\t1\nchr1\t1000000\t1500000\t2\nchr1\t1500000\t2500000\t3\n"}},
       {},
       "File :< c_abs.bed >has a bin that is not the next of its chromosome's fixed size on line 3\n"},
      {"bed bins that do not divide -res",
       {{"c.matrix", "1\t2\t3\n"}, {"c_abs.bed", "chr1\t0\t300000\t1\nchr1\t300000\t600000\t2\n"}},
       {},
       "File :< c.matrix >has bins of 300000 bp, which do not divide 1000000 bp\n"},
      {"a bed chromosome -chrom does not name",
       {{"c.matrix", "1\t2\t3\n"}, {"c_abs.bed", hicpro_bed}},
       {"-chrom", "chr2"},
       "File :< c_abs.bed >has no chromosome chr2 (its chromosomes: chr1)\n"},
      {"a cooler chromosome of one bead",
       {{"c.mcool", mcool}},
       {"-chrom", "chr2"},
       "File :< c.mcool >gives a single bead at 1 Mb resolution: there is nothing to fold\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = {"-i", c.files.begin()->first, "-res", "1", "-seed", "7"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back("-o");
    args.push_back("s.txt");
    const RunResult r = run_tool(args, c.files);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(r.has_file("delta_matrix_out"));
    EXPECT_FALSE(r.has_file("s.txt"));
  }
}

// A cooler file with one dataset edited is refused with the reader's line
// naming the dataset, before any read that the edit would make run past a
// buffer: a chunk size larger than the stored chunks (which HDF5 1.10 copies
// whole out of a shorter inflated chunk), a wrong type or rank, indexes past
// the extents, a length whose bead count overflows, a layout of no
// dimension (on which the library divides by zero as the dataset opens), an
// extent of more chunks than the file has bytes (none of them written), an
// integer type of more bits than its bytes hold (converted past a buffer).
TEST(InputFormatsRun, EditedCoolerDatasetsAreRefused) {
  struct Case {
    const char* edit;
    std::string out;
  };
  const std::string damaged = "File :< c.cool >is a cooler file that cannot be read: ";
  const Case cases[] = {
      {"chunk indexes/bin1_offset 2820467", damaged + "/indexes/bin1_offset is missing or damaged\n"},
      {"chunk indexes/bin1_offset 34", damaged + "/indexes/bin1_offset is missing or damaged\n"},
      {"chunk pixels/bin2_id 1600", damaged + "/pixels/bin2_id is missing or damaged\n"},
      {"chunk-rank chroms/name 0", damaged + "/chroms/name is missing or damaged\n"},
      {"chunk-rank pixels/count 0", damaged + "/pixels/count is missing or damaged\n"},
      {"unwritten chroms/name 10000000", damaged + "/chroms/name is missing or damaged\n"},
      {"precision pixels/count 245", damaged + "/pixels/count is missing or damaged\n"},
      {"type pixels/bin2_id float", damaged + "/pixels/bin2_id is missing or damaged\n"},
      {"type pixels/count text", damaged + "/pixels/count is missing or damaged\n"},
      {"type chroms/name float", damaged + "/chroms/name is missing or damaged\n"},
      {"rank pixels/count", damaged + "/pixels/count is missing or damaged\n"},
      {"value indexes/chrom_offset 1:1099511627776", damaged + "/indexes/chrom_offset is missing or damaged\n"},
      {"value indexes/chrom_offset 1:9223372036854775807", damaged + "/indexes/chrom_offset is missing or damaged\n"},
      {"value indexes/bin1_offset 3:-5", damaged + "/indexes/bin1_offset is missing or damaged\n"},
      {"value chroms/length 0:9223372036854775807",
       "File :< c.cool >gives more beads at this resolution than a 32-bit integer can count\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edit);
    const RunResult r = run_tool({"-i", "c.cool", "-chrom", "chr1", "-res", "1", "-o", "s.txt"},
                                 {{"c.cool", edited_cooler("toy.symm.upper.2.cool", c.edit)}});
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(r.has_file("s.txt"));
  }
}

// Counts stored as floating-point numbers of the same values give the run
// of the integer file, byte for byte, in the count cost too.
TEST(InputFormatsRun, FloatCountsFoldAsTheIntegerCounts) {
  for (const char* counts : {"0", "1"}) {
    SCOPED_TRACE(counts);
    const std::vector<std::string> args = {"-i", "c.cool", "-chrom", "chrIV", "-res", "0.1", "-counts", counts,
                                           "-seed", "5", "-o", "s.txt", "-table", "t.tsv"};
    const RunResult integer = run_tool(args, {{"c.cool", file_bytes(cooler_test_file("yeast.10kb.cool"))}});
    const RunResult real = run_tool(args, {{"c.cool", edited_cooler("yeast.10kb.cool", "float pixels/count")}});
    ASSERT_EQ(integer.status, 0) << integer.out;
    EXPECT_EQ(real.status, 0);
    EXPECT_EQ(real.out, integer.out);
    EXPECT_EQ(real.file("s.txt"), integer.file("s.txt"));
    EXPECT_EQ(real.file("t.tsv"), integer.file("t.tsv"));
  }
}

// Pixels stored one to a chunk are read in pieces of a few thousand chunks
// (chr1's 5,160 pixel rows in two) and give the run of the file itself.
TEST(InputFormatsRun, ManySmallChunksFoldAsTheFile) {
  const std::string name = "hg19.GM12878-MboI.matrix.2000kb.cool";
  const std::vector<std::string> args = {"-i", "c.cool", "-chrom", "chr1", "-res", "2", "-counts", "1",
                                         "-seed", "3", "-o", "s.txt"};
  const RunResult file = run_tool(args, {{"c.cool", file_bytes(cooler_test_file(name))}});
  const RunResult small = run_tool(args, {{"c.cool", edited_cooler(name, "chunks pixels/bin2_id 1")}});
  ASSERT_EQ(file.status, 0) << file.out;
  EXPECT_EQ(small.status, 0);
  EXPECT_EQ(small.out, file.out);
  EXPECT_EQ(small.file("s.txt"), file.file("s.txt"));
}

// A cooler file given through a pipe (which HDF5 cannot open by name) is
// read from memory and gives the run of the file itself.
TEST(InputFormatsRun, CoolerThroughAPipe) {
  const std::string cool = sample_inputs().cool;
  const RunResult file = run_tool({"-i", cool, "-res", "1", "-seed", "3", "-o", "s.txt"});
  ASSERT_EQ(file.status, 0) << file.out;
  const std::string piped = command_output("bash -c 'cd " + file.dir + " && " + tool_path() + " -i <(cat " + cool +
                                           ") -res 1 -seed 3 -o p.txt > p.out; echo $?'");
  EXPECT_EQ(piped, "0\n");
  EXPECT_EQ(file.file("p.txt"), file.file("s.txt"));
  EXPECT_EQ(file.file("p.out"), file.out);
}

// The same lines as a plain file (no chromosome; -chrom only names it) are
// folded as they always were, although they join no two bins.
TEST(InputFormatsRun, PlainFileWithoutContactsIsStillFolded) {
  const RunResult r = run_tool({"-i", "c.txt", "-chrom", "chr1", "-res", "1", "-seed", "7", "-o", "s.txt"},
                               {{"c.txt", "10 30\n3000000 3000010\n"}});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.has_file("s.txt"));
}

// A cooler chromosome whose pixels all lie on the diagonal (cooler's own
// `cload pairs` of two lines inside one 10 kb bin each) has no contact to
// follow; the other chromosome of the file folds.
TEST(InputFormatsRun, CoolerChromosomeOfDiagonalPixelsOnly) {
  const std::string dir = command_output("mktemp -d");
  // mktemp ends its output with a newline, which would split the shell command below if it stayed
  // in the path.
  const std::string at = dir.substr(0, dir.find('\n'));
  // The doubled backslashes leave \t and \n for the shell's printf to expand. At 10 kb, chr1's
  // lines fall in bins 0 and 400, each paired with itself, while chr2's line joins bins 0 and 250.
  // The steps are chained with &&, so cat runs only after cooler succeeds, and the directory is
  // removed after its file has been read.
  const std::string cool = command_output(
      "cd " + at + " && printf 'chr1\\t5000000\\nchr2\\t3000000\\n' > d.sizes && "
      "printf 'r\\tchr1\\t100\\tchr1\\t200\\nr\\tchr1\\t4000100\\tchr1\\t4000200\\nr\\tchr2\\t100\\tchr2\\t2500000\\n' "
      "> d.pairs && /usr/bin/cooler cload pairs -c1 2 -p1 3 -c2 4 -p2 5 d.sizes:10000 d.pairs d.cool 2>/dev/null && "
      "cat d.cool && rm -r " + at);
  // The chr1 pixels lie in 1 Mb beads 0 and 4, so the chromosome has several beads and the message
  // is the one about contacts, not the one about a single bead.
  const RunResult empty =
      run_tool({"-i", "d.cool", "-chrom", "chr1", "-res", "1", "-o", "s.txt"}, {{"d.cool", cool}});
  EXPECT_EQ(empty.out,
            "File :< d.cool >gives no contact between two beads of chr1 at 1 Mb resolution: there is nothing to fold\n");
  EXPECT_EQ(empty.status, 1);
  EXPECT_FALSE(empty.has_file("s.txt"));
  // The same bytes with chr2, whose contact joins 1 Mb beads 0 and 2, show that the refusal above
  // belongs to the chromosome and not to the file.
  const RunResult other =
      run_tool({"-i", "d.cool", "-chrom", "chr2", "-res", "1", "-seed", "1", "-o", "s.txt"}, {{"d.cool", cool}});
  EXPECT_EQ(other.status, 0);
  EXPECT_TRUE(other.has_file("s.txt"));
}

// A two-stage run meets the fine reading's failure after the coarse one's
// checks, before it writes anything.
TEST(InputFormatsRun, FineResolutionThatNoStoredOneDivides) {
  // 0.015 Mb is 15000 bp: 10000 does not divide it and the other stored sizes are larger. The 500
  // kb stage finds its own resolution in the file, so only the fine reading can fail.
  const RunResult r = run_tool({"-i", sample_inputs().mcool, "-res", "0.015", "-seed", "7", "-o", "s.txt"});
  EXPECT_EQ(r.out, "File :< " + sample_inputs().mcool +
                       " >has no resolution that divides 15000 bp (it stores 10000, 100000, 500000, 1000000 bp)\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(r.has_file("delta_matrix_out"));
}

}  // namespace

// Cooler's URI form names the one cooler to read: a resolution of an .mcool,
// the root of a .cool, a cell of a single-cell .scool (here against the
// same cell copied to a .cool of its own by h5py). Its bin size is -res
// when the command line gives none; a -res given wins, coarsened from it.
TEST(InputFormatsRun, CoolerUrisChooseTheCooler) {
  const SampleInputs& inputs = sample_inputs();
  const std::string scool = cooler_test_file("scool_test_file.scool");
  const std::string cell = "cells/GSM2687249_41670_GGCTAC-R1-DpnII.100000.cool";
  const std::string cell_cool = scool + ".cell.cool";
  command_output("/usr/bin/python3 -c \"import h5py; s = h5py.File('" + scool + "', 'r'); c = h5py.File('" + cell_cool +
                 "', 'w'); [s.copy(s['" + cell + "/' + k], c, k) for k in s['" + cell + "']]; "
                 "c.attrs.update(s['" + cell + "'].attrs)\"");
  struct Case {
    const char* what;
    std::vector<std::string> uri_args, plain_args;
  };
  const Case cases[] = {
      {"a resolution at 10 kb: -res 0.01", {"-i", inputs.mcool + "::resolutions/10000"}, {"-i", example_contacts_path(), "-res", "0.01"}},
      {"a resolution at 1 Mb, one stage", {"-i", inputs.mcool + "::/resolutions/1000000/"}, {"-i", example_contacts_path(), "-res", "1"}},
      {"-res given: coarsened from the group", {"-i", inputs.mcool + "::resolutions/10000", "-res", "1"}, {"-i", example_contacts_path(), "-res", "1"}},
      {"the root of a .cool", {"-i", inputs.cool + "::/"}, {"-i", example_contacts_path(), "-res", "0.01"}},
      {"a cell of a .scool", {"-i", scool + "::" + cell, "-chrom", "19", "-stages", "1"}, {"-i", cell_cool, "-chrom", "19", "-stages", "1", "-res", "0.1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> uri = c.uri_args, plain = c.plain_args;
    for (auto* args : {&uri, &plain}) args->insert(args->end(), {"-seed", "7", "-o", "s.txt"});
    const RunResult expected = run_tool(plain);
    ASSERT_EQ(expected.status, 0) << expected.out;
    const RunResult r = run_tool(uri);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, expected.out);
    EXPECT_EQ(r.file("s.txt"), expected.file("s.txt"));
  }
}

TEST(InputFormatsRun, CoolerUrisThatNameNoCooler) {
  const std::string scool = cooler_test_file("scool_test_file.scool");
  const std::string mcool = cooler_test_file("toy.symm.upper.2.mcool");
  const std::string levels = "resolutions/16, resolutions/2, resolutions/32, resolutions/4, resolutions/8";
  const std::string cells = "cells/GSM2687248_41669_ACAGTG-R1-DpnII.100000.cool, "
                            "cells/GSM2687249_41670_GGCTAC-R1-DpnII.100000.cool, "
                            "cells/GSM2687250_41671_TTAGGC-R1-DpnII.100000.cool, "
                            "cells/GSM2687251_41672_AGTTCC-R1-DpnII.100000.cool, "
                            "cells/GSM2687252_41673_CCGTCC-R1-DpnII.100000.cool";
  struct Case {
    std::string path, out;
  };
  const Case cases[] = {
      {mcool + "::resolutions/7", "File :< " + mcool + "::resolutions/7 >has no cooler at ::resolutions/7 (its coolers: " + levels + ")\n"},
      {mcool + "::/", "File :< " + mcool + "::/ >has no cooler at ::/ (its coolers: " + levels + ")\n"},
      {scool, "File :< " + scool + " >holds several coolers: choose one as FILE::GROUP (its coolers: " + cells + ")\n"},
      {scool + "::cells/x", "File :< " + scool + "::cells/x >has no cooler at ::cells/x (its coolers: " + cells + ")\n"},
      {example_contacts_path() + "::/", "File :< " + example_contacts_path() + "::/ >names a group of a cooler file, but " +
                                           example_contacts_path() + " is no cooler file\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    for (const char* res : {"", "1"}) {  // before the reading (-res from the URI) and in it
      std::vector<std::string> args = {"-i", c.path, "-chrom", "chr1", "-o", "s.txt"};
      if (*res != '\0') args.insert(args.end(), {"-res", res});
      const RunResult r = run_tool(args);
      EXPECT_EQ(r.out, c.out);
      EXPECT_EQ(r.status, 1);
      EXPECT_FALSE(r.has_file("s.txt"));
    }
  }
}
