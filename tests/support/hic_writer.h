// Test support: a writer of Juicer .hic files (versions 8 and 9) after the
// published description of the format, for the reader's round trips: the
// cis contacts of each chromosome and the trans contacts of pairs of them
// binned at every resolution, in blocks of
// records (lists of rows or dense squares; short or float counts; in
// version 9 short or int bin offsets), and normalization vectors.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct HicContact {
  long long pos1, pos2;  // bp, on one chromosome
  float count;
};

struct HicNormVector {
  std::string type;       // "KR", "VC", ...
  std::size_t chrom;      // index into HicContent::chroms
  long long bin_size;     // bp
  std::vector<double> values;  // one per bin (stored as floats in version 9)
};

struct HicContent {
  int version = 8;
  struct Chrom {
    std::string name;
    long long length;
    std::vector<HicContact> contacts;
  };
  std::vector<Chrom> chroms;          // the writer puts "All" before them, as Juicer does
  struct Trans {
    std::size_t chrom1, chrom2;        // indices into chroms, chrom1 < chrom2
    std::vector<HicContact> contacts;  // pos1 on chrom1, pos2 on chrom2
  };
  std::vector<Trans> trans;           // the matrices between two chromosomes
  std::vector<long long> resolutions;  // bp
  std::vector<long long> fragment_resolutions;  // listed in the header only
  std::vector<HicNormVector> norms;
  int block_bins = 4;           // bins a side of a block
  bool dense_blocks = false;    // records as dense squares, else lists of rows
  bool float_counts = false;    // counts as floats even where shorts hold them
  bool int_offsets = false;     // version 9: bin offsets as ints, not shorts
};

// The contacts of `chrom` binned at `bin_size`: (x, y, summed count), x <= y, ascending.
struct HicPixel {
  long long x, y;
  double count;
};
std::vector<HicPixel> hic_pixels(const HicContent::Chrom& chrom, long long bin_size);
// The contacts between two chromosomes binned at `bin_size`: (x on chrom1, y
// on chrom2, summed count), ascending.
std::vector<HicPixel> hic_pixels(const HicContent::Trans& trans, long long bin_size);

// The bytes of the .hic file.
std::string hic_file(const HicContent& content);

// Where the test writer put each block of the first matrix it writes at
// `bin_size` (its file position and size), for tests that damage one: the
// first chromosome's cis matrix when it has contacts, else the next
// chromosome's, else the first trans one.
struct HicBlockPlace {
  long long position, size;
};
std::vector<HicBlockPlace> hic_blocks(const HicContent& content, long long bin_size);
// The 12 bytes a matrix record lists for a block: its position (8 bytes) and
// size (4 bytes, little-endian), the size given as `size`.
std::string hic_block_record(const HicBlockPlace& block, std::int32_t size);
