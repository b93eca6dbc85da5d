// Tests of the bead table writer: the header, each bead's interval from the
// bin size (the last one clipped where the chromosome's length is known) and
// the coordinates in the structure file's text form.
#include "support/input_files.h"
#include "refinement/bead_table_writer.h"

#include <gtest/gtest.h>

#include <string>

#include "support/structure_files.h"

namespace {

using structure_files::chain_of;
using structure_files::write_to_file;

TEST(BeadTableWriter, IntervalsAndCoordinates) {
  struct Case {
    const char* what;
    const char* chrom;
    std::int64_t bin, chrom_size;
    const char* text;
  };
  const Case cases[] = {
      {"length unknown: every bead a whole bin", ".", 1000, 0,
       "chrom\tstart\tend\tx\ty\tz\n"
       ".\t0\t1000\t1003\t-755.5\t0.25\n"
       ".\t1000\t2000\t12.3457\t1e-07\t1.23457e+06\n"
       ".\t2000\t3000\t-3\t4\t5\n"},
      {"the last bead clipped to the length", "chrX", 1000, 2500,
       "chrom\tstart\tend\tx\ty\tz\n"
       "chrX\t0\t1000\t1003\t-755.5\t0.25\n"
       "chrX\t1000\t2000\t12.3457\t1e-07\t1.23457e+06\n"
       "chrX\t2000\t2500\t-3\t4\t5\n"},
      {"a length of exactly the bins changes nothing; large positions", "chr1", 100000000, 300000000,
       "chrom\tstart\tend\tx\ty\tz\n"
       "chr1\t0\t100000000\t1003\t-755.5\t0.25\n"
       "chr1\t100000000\t200000000\t12.3457\t1e-07\t1.23457e+06\n"
       "chr1\t200000000\t300000000\t-3\t4\t5\n"},
      {"a tab and a line end in a name stay in its column", "chr\t1\n", 1000, 0,
       "chrom\tstart\tend\tx\ty\tz\n"
       "chr\\t1\\n\t0\t1000\t1003\t-755.5\t0.25\n"
       "chr\\t1\\n\t1000\t2000\t12.3457\t1e-07\t1.23457e+06\n"
       "chr\\t1\\n\t2000\t3000\t-3\t4\t5\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto chain = chain_of({{1003, -755.5, 0.25}, {12.3456789, 1e-7, 1234567.8}, {-3, 4, 5}});
    BeadGenome genome;
    genome.chrom = c.chrom;
    genome.bin_size = c.bin;
    genome.chrom_size = c.chrom_size;
    const std::string path = write_to_file("beads.tsv", [&](OutputFile& f) { write_bead_table(*chain, genome, f); });
    EXPECT_EQ(file_bytes(path), c.text);
  }
}

}  // namespace
