// The .hic source (see hic_reader.h), after the published description of
// the format. All numbers are little-endian; a string ends at a NUL byte.
//   header: "HIC\0", version, master index position (int64), genome; in
//     version 9 the normalization vector index's position and length
//     (int64 each); attributes (count, then key and value strings);
//     chromosomes (count, then name and length: int32 in 8, int64 in 9;
//     the first is "All", the whole genome); base-pair resolutions (count,
//     int32 each); fragment resolutions (count, ...), never read.
//   master index: its length (int32 in 8, int64 in 9), entries (count, then
//     key "i_j", position int64, size int32); in version 8 the expected
//     values and the normalization vector index follow it.
//   matrix: chromosome indices, zoom levels (count, then unit "BP" or
//     "FRAG", index, four floats, bin size, block bin count, block column
//     count, blocks: count, then number, position int64, size int32).
//   block: zlib data of records: count, bin offsets, a flag (1: counts as
//     floats, else shorts), in version 9 two more (1: column and row numbers
//     as ints, else shorts), then lists of rows or one dense square.
//   normalization vector index: count, then type, chromosome index, unit,
//     bin size, position int64, size (int32 in 8, int64 in 9); a vector is
//     its length (int32 in 8, int64 in 9) and values (double in 8, float in 9).
// Every position and length is checked against the file's size before it is
// followed; a fault ends the run with a line naming what is wrong.
#include "restraints/hic_reader.h"

#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string_view>
#include <system_error>
#include <utility>

#include "base/failure.h"
#include "base/memory.h"
#include "base/number_format.h"
#include "restraints/reader_messages.h"

namespace {

constexpr const char* kNormPrefix = "hic:";
constexpr std::size_t kLongestString = 1 << 16;  // a longer name is damage
constexpr long long kMostItems = 1LL << 26;       // chromosomes, entries, zoom levels, blocks: more is damage

using FileHandle = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

class HicFile {
 public:
  explicit HicFile(const std::string& path) : path_(path), file_(std::fopen(path.c_str(), "rb"), std::fclose) {
    if (file_ == nullptr || fseeko(file_.get(), 0, SEEK_END) != 0) fail(file_prefix(path) + "open error\n");
    size_ = ftello(file_.get());
    if (size_ < 0) fail(file_prefix(path) + "open error\n");
  }
  const std::string& path() const { return path_; }
  long long size() const { return size_; }

  [[noreturn]] void damaged(const std::string& what) const {
    fail(file_prefix(path_) + "is a .hic file that cannot be read: " + what + "\n");
  }

  // Up to `n` bytes from `at` into `into`; how many there were.
  std::size_t read_some(long long at, char* into, std::size_t n) const {
    if (at >= size_) return 0;
    if (fseeko(file_.get(), at, SEEK_SET) != 0) fail(file_prefix(path_) + "open error\n");
    const std::size_t got = std::fread(into, 1, n, file_.get());
    if (got < n && std::ferror(file_.get())) fail(file_prefix(path_) + "open error\n");
    return got;
  }

  // Exactly the bytes [at, at + n) of `what`, which must lie in the file.
  void read_exactly(long long at, long long n, std::string& into, const std::string& what) const {
    if (at < 0 || n < 0 || at > size_ || n > size_ - at) damaged(what + " lies past the end of the file");
    if (!fits_in_memory(static_cast<double>(n) * 2.0)) damaged(what + " is too large to hold in memory");
    into.resize(static_cast<std::size_t>(n));
    if (read_some(at, into.data(), into.size()) != into.size()) damaged(what + " lies past the end of the file");
  }

 private:
  std::string path_;
  FileHandle file_;
  long long size_ = 0;
};

// Little-endian values read in turn, from a buffer or from the file (`file`
// set: refilled from `at` as it is read). Running out names `what_`.
class Reader {
 public:
  Reader(const HicFile& file, long long at, std::string what) : file_(&file), at_(at), what_(std::move(what)) {}
  // Over `size` bytes at `bytes`, which must outlive the reader.
  Reader(const HicFile& file, const char* bytes, std::size_t size, std::string what)
      : file_(&file), at_(-1), what_(std::move(what)), data_(bytes), size_(size) {}

  std::int8_t i8() { return value<std::int8_t>(); }
  std::int16_t i16() { return value<std::int16_t>(); }
  std::int32_t i32() { return value<std::int32_t>(); }
  std::int64_t i64() { return value<std::int64_t>(); }
  float f32() { return value<float>(); }
  double f64() { return value<double>(); }
  // A count of items of `bytes` each that must fit in what is left of the file.
  long long count(std::int64_t n, long long bytes, const char* of) {
    if (n < 0 || n > kMostItems || (bytes > 0 && n > file_->size() / bytes)) file_->damaged(what_ + " has a count of " + of + " out of range");
    return n;
  }
  std::string text() {
    std::string out;
    for (;;) {
      if (pos_ == size_ && !refill()) short_of_bytes();
      const char* start = data_ + pos_;
      const char* nul = static_cast<const char*>(std::memchr(start, '\0', size_ - pos_));
      const std::size_t n = nul == nullptr ? size_ - pos_ : static_cast<std::size_t>(nul - start);
      out.append(start, n);
      pos_ += n;
      if (out.size() > kLongestString) file_->damaged(what_ + " has a name too long");
      if (nul != nullptr) {
        ++pos_;
        return out;
      }
    }
  }
  void skip(long long n) {
    while (n > 0) {
      if (pos_ == size_ && !refill()) short_of_bytes();
      const std::size_t step = static_cast<std::size_t>(std::min<long long>(n, static_cast<long long>(size_ - pos_)));
      pos_ += step;
      n -= static_cast<long long>(step);
    }
  }

 private:
  template <class T>
  T value() {
    T v;
    if (size_ - pos_ >= sizeof(T)) {  // the usual case: all of it at hand
      std::memcpy(&v, data_ + pos_, sizeof(T));
      pos_ += sizeof(T);
      return v;
    }
    char bytes[sizeof(T)];
    for (std::size_t k = 0; k < sizeof(T);) {
      if (pos_ == size_ && !refill()) short_of_bytes();
      const std::size_t n = std::min(sizeof(T) - k, size_ - pos_);
      std::memcpy(bytes + k, data_ + pos_, n);
      pos_ += n;
      k += n;
    }
    std::memcpy(&v, bytes, sizeof(T));
    return v;
  }
  bool refill() {
    if (at_ < 0) return false;
    held_.resize(kBlock);
    const std::size_t got = file_->read_some(at_, held_.data(), kBlock);
    held_.resize(got);
    data_ = held_.data();
    size_ = got;
    pos_ = 0;
    at_ += static_cast<long long>(got);
    return got > 0;
  }
  [[noreturn]] void short_of_bytes() const { file_->damaged(what_ + " is truncated"); }

  static constexpr std::size_t kBlock = 1 << 16;
  const HicFile* file_;
  long long at_;  // the file's next byte to read; -1 for a buffer
  std::string what_;
  std::string held_;  // what was read of the file
  const char* data_ = nullptr;  // the bytes at hand: held_'s, or the buffer's
  std::size_t size_ = 0;
  std::size_t pos_ = 0;
};

struct Chromosome {
  std::string name;
  long long length;
};

struct Header {
  int version = 0;
  long long master = 0;
  long long norm_index = -1;  // version 9: the normalization vector index
  std::vector<Chromosome> chroms;
  std::vector<long long> bp_resolutions;
};

Header read_header(const HicFile& file) {
  Reader in(file, 0, "its header");
  Header h;
  in.skip(4);  // the magic bytes, already seen
  h.version = in.i32();
  if (h.version != 8 && h.version != 9) {
    std::string message = file_prefix(file.path()) + "is a .hic file of version ";
    append_int(message, h.version);
    fail(message + ": the reader takes versions 8 and 9\n");
  }
  h.master = in.i64();
  in.text();  // the genome
  if (h.version == 9) {
    h.norm_index = in.i64();
    in.i64();  // its length
  }
  const long long attributes = in.count(in.i32(), 2, "attributes");
  for (long long k = 0; k < attributes; ++k) {
    in.text();
    in.text();
  }
  const long long chroms = in.count(in.i32(), 5, "chromosomes");
  for (long long k = 0; k < chroms; ++k) {
    std::string name = in.text();
    const long long length = h.version == 9 ? in.i64() : in.i32();
    if (length < 0) file.damaged("its header gives a chromosome a negative length");
    h.chroms.push_back({std::move(name), length});
  }
  const long long resolutions = in.count(in.i32(), 4, "resolutions");
  for (long long k = 0; k < resolutions; ++k) {
    const long long r = in.i32();
    if (r < 1) file.damaged("its header gives a resolution below 1 bp");
    h.bp_resolutions.push_back(r);
  }
  const long long fragments = in.count(in.i32(), 4, "fragment resolutions");
  if (resolutions == 0 && fragments > 0)
    fail(file_prefix(file.path()) +
         "is a .hic file of fragment resolutions only: the reader takes base-pair resolutions\n");
  return h;
}

bool is_whole_genome(const std::string& name) {
  return name.size() == 3 && (name[0] | 0x20) == 'a' && (name[1] | 0x20) == 'l' && (name[2] | 0x20) == 'l';
}

// The index of the chromosome `chrom` names (or the file's only one) in the header.
std::size_t chosen_chromosome(const HicFile& file, const Header& h, const std::string& chrom) {
  std::vector<std::string> names;
  std::vector<std::size_t> indices;
  for (std::size_t k = 0; k < h.chroms.size(); ++k) {
    if (is_whole_genome(h.chroms[k].name)) continue;
    names.push_back(h.chroms[k].name);
    indices.push_back(k);
  }
  if (chrom.empty()) {
    if (names.size() != 1) fail(several_chromosomes(file.path(), names));
    return indices[0];
  }
  std::size_t at = static_cast<std::size_t>(std::find(names.begin(), names.end(), chrom) - names.begin());
  // Juicer's files often name chromosomes without "chr" ("1" for chr1): either name finds the other.
  const std::string alias = chrom.rfind("chr", 0) == 0 ? chrom.substr(3) : "chr" + chrom;
  if (at == names.size()) at = static_cast<std::size_t>(std::find(names.begin(), names.end(), alias) - names.begin());
  if (at == names.size()) fail(unknown_chromosome(file.path(), chrom, names));
  return indices[at];
}

// The master index's entries: each matrix's key "i_j" (chromosome indices,
// i <= j) and its position.
std::vector<std::pair<std::string, long long>> master_entries(const Header& h, Reader& master) {
  if (h.version == 9) master.i64();
  else master.i32();  // the master index's length
  const long long entries = master.count(master.i32(), 13, "entries");
  std::vector<std::pair<std::string, long long>> out;
  for (long long k = 0; k < entries; ++k) {
    std::string name = master.text();
    const long long position = master.i64();
    master.i32();  // its size
    out.emplace_back(std::move(name), position);
  }
  return out;
}

// The position of the matrix between chromosomes `i` and `j`, or -1 when the
// master index has none (no contacts between them). `what` names it.
long long matrix_position(const HicFile& file, const std::vector<std::pair<std::string, long long>>& entries,
                          std::size_t i, std::size_t j, const std::string& what) {
  const std::string key = std::to_string(std::min(i, j)) + "_" + std::to_string(std::max(i, j));
  long long found = -1;
  for (const auto& [name, position] : entries)
    if (name == key) found = position;
  if (found >= file.size()) file.damaged(what + " lies past the end of the file");
  return found;
}

struct Block {
  long long position, size;
};

struct Zoom {
  long long bin_size = 0;
  std::vector<Block> blocks;
};

// The base-pair zoom levels of the matrix at `position`.
std::vector<Zoom> read_zooms(const HicFile& file, long long position, const std::string& name) {
  Reader in(file, position, "the matrix of " + name);
  in.i32();
  in.i32();  // the chromosome indices
  const long long levels = in.count(in.i32(), 40, "zoom levels");
  std::vector<Zoom> zooms;
  for (long long k = 0; k < levels; ++k) {
    const std::string unit = in.text();
    in.skip(4 + 16);  // level index, sum of counts, occupied cells, standard deviation, 95th percentile
    Zoom zoom;
    zoom.bin_size = in.i32();
    in.i32();
    in.i32();  // block bin count, block column count
    const long long blocks = in.count(in.i32(), 16, "blocks");
    if (unit == "BP") zoom.blocks.reserve(static_cast<std::size_t>(blocks));
    for (long long b = 0; b < blocks; ++b) {
      in.i32();  // the block's number
      const long long at = in.i64();
      const long long size = in.i32();
      if (unit == "BP") zoom.blocks.push_back({at, size});
    }
    if (unit == "BP" && zoom.bin_size > 0) zooms.push_back(std::move(zoom));
  }
  return zooms;
}

// The normalization vector index: entries of (type, chromosome, unit, bin size) and where their vectors lie.
struct NormEntry {
  std::string type, unit;
  long long chrom, bin_size, position;
};

std::vector<NormEntry> read_norm_index(const HicFile& file, const Header& h, Reader& after_master) {
  std::unique_ptr<Reader> own;
  Reader* in = &after_master;
  if (h.version == 9) {
    if (h.norm_index < 0 || h.norm_index >= file.size()) file.damaged("its normalization vector index lies past the end of the file");
    own = std::make_unique<Reader>(file, h.norm_index, "its normalization vector index");
    in = own.get();
  } else {
    // Version 8: the expected values come first.
    const long long value_bytes = 8;
    for (int normalized = 0; normalized < 2; ++normalized) {
      const long long vectors = in->count(in->i32(), 12, "expected value vectors");
      for (long long k = 0; k < vectors; ++k) {
        if (normalized) in->text();  // the type
        in->text();                  // the unit
        in->i32();                   // the bin size
        in->skip(in->count(in->i32(), value_bytes, "expected values") * value_bytes);
        in->skip(in->count(in->i32(), 12, "scale factors") * 12);
      }
    }
  }
  const long long entries = in->count(in->i32(), 20, "normalization vectors");
  std::vector<NormEntry> out;
  for (long long k = 0; k < entries; ++k) {
    NormEntry e;
    e.type = in->text();
    e.chrom = in->i32();
    e.unit = in->text();
    e.bin_size = in->i32();
    e.position = in->i64();
    if (h.version == 9) in->i64();
    else in->i32();  // its size
    out.push_back(std::move(e));
  }
  return out;
}

std::vector<double> read_norm_vector(const HicFile& file, const Header& h, long long position, long long bins,
                                     const std::string& what) {
  if (position < 0 || position >= file.size()) file.damaged(what + " lies past the end of the file");
  Reader in(file, position, what);
  const long long value_bytes = h.version == 9 ? 4 : 8;
  const long long n = in.count(h.version == 9 ? in.i64() : in.i32(), value_bytes, "values");
  // Held for the bins the file stores values of (n at most, bounded by the
  // file's size), not for every bin the header's length claims: the bins past
  // them have no weight (weight_at).
  const long long held = std::min(n, bins);
  if (!fits_in_memory(static_cast<double>(held) * 16.0)) file.damaged(what + " is too large to hold in memory");
  std::vector<double> values(static_cast<std::size_t>(std::max(0LL, held)));
  for (long long k = 0; k < n; ++k) {
    const double v = h.version == 9 ? in.f32() : in.f64();
    if (k < held) values[static_cast<std::size_t>(k)] = v;
  }
  return values;
}

// The weight of bin `bin` in weights of stored bins (NaN past them).
double weight_at(const std::vector<double>& weights, long long bin) {
  return static_cast<std::size_t>(bin) < weights.size() ? weights[static_cast<std::size_t>(bin)]
                                                         : std::numeric_limits<double>::quiet_NaN();
}

// Inflates one block into `out` (kept from block to block, grown as
// needed); returns the inflated length.
std::size_t inflate_block(const HicFile& file, const std::string& packed, std::string& out, const std::string& what) {
  z_stream s;
  std::memset(&s, 0, sizeof s);
  if (inflateInit(&s) != Z_OK) file.damaged(what + " cannot be inflated");
  if (out.size() < std::max<std::size_t>(packed.size() * 4, 1024)) out.resize(std::max<std::size_t>(packed.size() * 4, 1024));
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
  s.avail_in = static_cast<uInt>(packed.size());
  int status = Z_OK;
  for (;;) {
    if (s.total_out == out.size()) {
      if (!fits_in_memory(static_cast<double>(out.size()) * 4.0)) {
        inflateEnd(&s);
        file.damaged(what + " inflates to more than memory holds");
      }
      out.resize(out.size() * 2);
    }
    s.next_out = reinterpret_cast<Bytef*>(out.data() + s.total_out);
    s.avail_out = static_cast<uInt>(std::min<std::size_t>(out.size() - s.total_out, 1u << 30));
    status = inflate(&s, Z_NO_FLUSH);
    // Z_BUF_ERROR with room left: the data ended before the stream did.
    if (status == Z_STREAM_END || (status != Z_OK && status != Z_BUF_ERROR) || (status == Z_BUF_ERROR && s.avail_out != 0))
      break;
  }
  const std::size_t done = static_cast<std::size_t>(s.total_out);
  inflateEnd(&s);
  if (status != Z_STREAM_END) fail(file_prefix(file.path()) + "is a .hic file with a corrupt zlib block (" + what + ")\n");
  return done;
}

// Calls on_record(x, y, count) for every record of the inflated block `bytes`.
template <class OnRecord>
void block_records(const HicFile& file, int version, const char* bytes, std::size_t size, const std::string& what,
                   OnRecord&& on_record) {
  Reader in(file, bytes, size, what);
  const long long records = in.count(in.i32(), 0, "records");
  const long long x0 = in.i32(), y0 = in.i32();
  const bool short_counts = in.i8() != 1;
  bool short_x = true, short_y = true;
  if (version == 9) {
    short_x = in.i8() == 0;  // 1: x offsets (columns) as ints
    short_y = in.i8() == 0;  // 1: y offsets (rows) as ints
  }
  const int type = in.i8();
  auto count = [&]() -> double {
    if (short_counts) return in.i16();
    return in.f32();
  };
  long long seen = 0;
  if (type == 1) {
    const long long rows = short_y ? in.i16() : in.i32();
    for (long long r = 0; r < rows; ++r) {
      const long long y = y0 + (short_y ? in.i16() : in.i32());
      const long long columns = short_x ? in.i16() : in.i32();
      for (long long c = 0; c < columns; ++c) {
        const long long x = x0 + (short_x ? in.i16() : in.i32());
        on_record(x, y, count());
        ++seen;
      }
    }
  } else if (type == 2) {
    const long long points = in.count(in.i32(), 2, "points");
    const long long width = in.i16();
    if (width <= 0 && points > 0) file.damaged(what + " has a dense square of no width");
    for (long long p = 0; p < points; ++p) {
      const long long x = x0 + p % width, y = y0 + p / width;
      if (short_counts) {
        const std::int16_t v = in.i16();
        if (v != std::numeric_limits<std::int16_t>::min()) on_record(x, y, v);
      } else {
        const float v = in.f32();
        if (!std::isnan(v)) on_record(x, y, v);
      }
    }
    seen = records;
  } else {
    file.damaged(what + " has records of an unknown type");
  }
  if (seen != records) file.damaged(what + " holds another number of records than it says");
}

// Calls on_pixel(x, y, count) for every record of the blocks `blocks` whose
// count is above 0, its bins x and y clamped to last_x and last_y (a record at
// a chromosome's very end, its length a multiple of the bin size, lies in its
// last bin; one further past it is damage). `packed` and `bytes` are the
// buffers the blocks are read and inflated into.
template <class OnPixel>
void block_pixels(const HicFile& file, int version, const std::vector<Block>& blocks, const std::string& what,
                  long long last_x, long long last_y, std::string& packed, std::string& bytes, OnPixel&& on_pixel) {
  for (const Block& block : blocks) {
    file.read_exactly(block.position, block.size, packed, what);
    const std::size_t inflated = inflate_block(file, packed, bytes, what);
    block_records(file, version, bytes.data(), inflated, what, [&](long long x, long long y, double count) {
      if (x < 0 || y < 0 || x > last_x + 1 || y > last_y + 1) file.damaged(what + " holds a bin beyond the chromosome");
      if (count > 0.0) on_pixel(std::min(x, last_x), std::min(y, last_y), count);
    });
  }
}

std::uint32_t pixel_count(double count) {
  if (count >= 4294967295.0) return UINT32_MAX;
  return static_cast<std::uint32_t>(std::llround(count));
}

// The weight of each bead from a normalization vector at the file's bins
// (1 / n, NaN where n is 0 or not finite): the mean of its bins' finite ones.
std::vector<double> bead_weights(std::vector<double>& bin_weights, long long merged, long long beads) {
  std::vector<double> sum(static_cast<std::size_t>(beads), 0.0), weighed(static_cast<std::size_t>(beads), 0.0);
  for (std::size_t k = 0; k < bin_weights.size(); ++k) {
    double& w = bin_weights[k];
    w = std::isfinite(w) && w != 0.0 ? 1.0 / w : std::numeric_limits<double>::quiet_NaN();
    const std::size_t bead = k / static_cast<std::size_t>(merged);
    if (std::isfinite(w) && bead < sum.size()) {
      sum[bead] += w;
      weighed[bead] += 1.0;
    }
  }
  for (std::size_t b = 0; b < sum.size(); ++b)
    sum[b] = weighed[b] > 0.0 ? sum[b] / weighed[b] : std::numeric_limits<double>::quiet_NaN();
  return sum;
}

// The chromosomes (indices into the header's) a genome's -chrom word
// chooses: every one but "All" for "all", in the file's order, else those of
// the comma list in its order (each found as chosen_chromosome finds it).
std::vector<std::size_t> genome_chromosomes(const HicFile& file, const Header& h, const std::string& chrom) {
  std::vector<std::size_t> chosen;
  if (chrom == "all") {
    for (std::size_t k = 0; k < h.chroms.size(); ++k)
      if (!is_whole_genome(h.chroms[k].name)) chosen.push_back(k);
    if (chosen.empty())
      fail(file_prefix(file.path()) + "is a .hic file of no chromosome but its whole genome (\"All\"): -chrom all finds none to fold\n");
    return chosen;
  }
  for (const std::string& name : chromosome_list(chrom)) {
    if (name.empty()) {
      std::vector<std::string> names;
      for (const Chromosome& c : h.chroms)
        if (!is_whole_genome(c.name)) names.push_back(c.name);
      fail(unknown_chromosome(file.path(), name, names));
    }
    const std::size_t index = chosen_chromosome(file, h, name);
    if (std::find(chosen.begin(), chosen.end(), index) != chosen.end()) fail(chromosome_twice(file.path(), name));
    chosen.push_back(index);
  }
  return chosen;
}

// The largest of the ascending `stored` bin sizes that divides `wanted`, or 0.
long long largest_dividing(const std::vector<long long>& stored, long long wanted) {
  long long best = 0;
  for (long long s : stored)
    if (wanted >= 1 && wanted % s == 0) best = s;
  return best;
}

// A matrix between two chosen chromosomes: their places in the chosen order
// (x: that of the lower index in the file, whose bins are the matrix's x
// bins) and its position in the file.
struct GenomeMatrix {
  std::size_t x, y;
  long long position;
};

// The matrices of the master index between chosen chromosomes (for a key
// listed twice, its last entry), in one pass over its entries.
std::vector<GenomeMatrix> genome_matrices(const Header& h, const std::vector<std::pair<std::string, long long>>& entries,
                                          const std::vector<std::size_t>& chosen) {
  std::vector<long long> place(h.chroms.size(), -1);
  for (std::size_t c = 0; c < chosen.size(); ++c) place[chosen[c]] = static_cast<long long>(c);
  auto index_of = [&](std::string_view text) -> long long {
    std::size_t k = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), k);
    if (error != std::errc() || end != text.data() + text.size() || k >= place.size()) return -1;
    return place[k] < 0 ? -1 : static_cast<long long>(k);
  };
  std::vector<std::pair<std::pair<long long, long long>, std::size_t>> found;  // (file indices, entry)
  for (std::size_t e = 0; e < entries.size(); ++e) {
    const std::string& key = entries[e].first;
    const std::size_t bar = key.find('_');
    if (bar == std::string::npos) continue;
    const long long i = index_of(std::string_view(key).substr(0, bar)), j = index_of(std::string_view(key).substr(bar + 1));
    if (i < 0 || j < 0 || i > j) continue;
    found.push_back({{i, j}, e});
  }
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<GenomeMatrix> out;
  for (std::size_t k = 0; k < found.size(); ++k) {
    if (k + 1 < found.size() && found[k + 1].first == found[k].first) continue;
    const auto [i, j] = found[k].first;
    out.push_back({static_cast<std::size_t>(place[static_cast<std::size_t>(i)]),
                   static_cast<std::size_t>(place[static_cast<std::size_t>(j)]), entries[found[k].second].second});
  }
  return out;
}

// Every reading of a genome of several chromosomes: the cis and trans
// matrices between the chosen ones, at the zoom level of the largest stored
// resolution that divides the reading's, their blocks read one at a time;
// the beads of each chromosome follow those of the one before it in the
// chosen order. A normalization balances the reading only where the file
// stores its vector for every chosen chromosome at that zoom level.
std::vector<ContactReading> read_hic_genome(const HicFile& file, const Header& h, Binnings& binnings,
                                            const std::string& chrom) {
  const std::vector<std::size_t> chosen = genome_chromosomes(file, h, chrom);
  if (h.master < 0 || h.master >= file.size()) file.damaged("its master index lies past the end of the file");
  Reader master(file, h.master, "its master index");
  const std::vector<std::pair<std::string, long long>> entries = master_entries(h, master);
  const std::vector<GenomeMatrix> matrices = genome_matrices(h, entries, chosen);
  std::vector<long long> stored = h.bp_resolutions;
  std::sort(stored.begin(), stored.end());
  bool norms_read = false;
  std::vector<NormEntry> norms;

  std::vector<ContactReading> readings;
  readings.reserve(binnings.size());
  std::string packed, bytes;
  for (std::size_t i = 0; i < binnings.size(); ++i) {
    const long long wanted = binnings.whole_bin_size(i);
    const long long best = largest_dividing(stored, wanted);
    if (best == 0) {
      binnings.defer(i, no_resolution_dividing(file.path(), wanted, stored));
      readings.push_back(binnings.finish(i, 1.0));
      continue;
    }
    const long long merged = wanted / best;
    GenomeChains chains;
    double beads = 0.0;
    for (const std::size_t k : chosen) {
      const long long length = h.chroms[k].length;
      chains.starts.push_back(static_cast<int>(std::min(beads, kInt32Limit - 1.0)));
      chains.names.push_back(h.chroms[k].name);
      chains.sizes.push_back(length);
      // At least one bead, for a chromosome of length 0 too (its records lie in bin 0).
      beads += static_cast<double>(std::max(1LL, length / wanted + (length % wanted != 0 ? 1 : 0)));
    }
    if (!(beads < kInt32Limit)) {  // refused by the binning's finish, without a read
      readings.push_back(binnings.finish(i, beads, chrom, 0));
      continue;
    }

    // Each chosen chromosome's bin weights (1 / n) at the zoom level read, when every one has its vector.
    std::vector<std::vector<double>> bin_weights;
    if (binnings.stored_balance(i).rfind(kNormPrefix, 0) == 0) {
      if (!norms_read) {
        norms = read_norm_index(file, h, master);
        norms_read = true;
      }
      const std::string norm = binnings.stored_balance(i).substr(std::strlen(kNormPrefix));
      std::vector<double> weights;
      for (std::size_t c = 0; c < chosen.size(); ++c) {
        const Chromosome& ch = h.chroms[chosen[c]];
        const NormEntry* found = nullptr;
        for (const NormEntry& e : norms)
          if (e.type == norm && e.chrom == static_cast<long long>(chosen[c]) && e.unit == "BP" && e.bin_size == best) found = &e;
        if (found == nullptr) break;
        bin_weights.push_back(read_norm_vector(file, h, found->position, ch.length / best + 1, "the " + norm + " vector of " + ch.name));
        const long long last = c + 1 < chains.size() ? chains.starts[c + 1] : static_cast<long long>(beads);
        const std::vector<double> own = bead_weights(bin_weights.back(), merged, last - chains.starts[c]);
        weights.insert(weights.end(), own.begin(), own.end());
      }
      if (bin_weights.size() == chosen.size()) binnings.set_weights(i, std::move(weights), norm);
      else bin_weights.clear();
    }

    for (const GenomeMatrix& m : matrices) {
      // The matrix's x bins lie on the chromosome of the lower index, its y bins on the other's.
      const std::size_t cx = m.x, cy = m.y;
      const Chromosome& chx = h.chroms[chosen[cx]];
      const Chromosome& chy = h.chroms[chosen[cy]];
      const std::string names = cx == cy ? chx.name : chx.name + " and " + chy.name;
      if (m.position < 0 || m.position >= file.size()) file.damaged("the matrix of " + names + " lies past the end of the file");
      const std::vector<Zoom> zooms = read_zooms(file, m.position, names);
      const Zoom* zoom = nullptr;
      for (const Zoom& z : zooms)
        if (z.bin_size == best) zoom = &z;
      if (zoom == nullptr) continue;
      const long long last_x = std::max(0LL, (chx.length + best - 1) / best - 1);
      const long long last_y = std::max(0LL, (chy.length + best - 1) / best - 1);
      const long long first_x = chains.starts[cx], first_y = chains.starts[cy];
      block_pixels(file, h.version, zoom->blocks, "a block of " + names, last_x, last_y, packed, bytes,
                   [&](long long x, long long y, double count) {
                     const int a = static_cast<int>(first_x + x / merged + 1), b = static_cast<int>(first_y + y / merged + 1);
                     binnings.add_pixel(i, a, b, pixel_count(count));
                     if (!bin_weights.empty())
                       binnings.add_balanced_pixel(i, a, b,
                                                   count * weight_at(bin_weights[cx], x) * weight_at(bin_weights[cy], y));
                   });
    }
    readings.push_back(binnings.finish(i, beads, chrom, 0));
    if (readings.back().failure.empty()) readings.back().data.chains = std::move(chains);
  }
  return readings;
}

}  // namespace

std::vector<ContactReading> read_hic(const std::string& path, Binnings& binnings, const std::string& chrom) {
  const HicFile file(path);
  const Header h = read_header(file);
  if (names_genome(chrom)) return read_hic_genome(file, h, binnings, chrom);
  const std::size_t index = chosen_chromosome(file, h, chrom);
  const Chromosome& c = h.chroms[index];
  if (h.master < 0 || h.master >= file.size()) file.damaged("its master index lies past the end of the file");
  Reader master(file, h.master, "its master index");
  const long long position = matrix_position(file, master_entries(h, master), index, index, "the matrix of " + c.name);
  const std::vector<Zoom> zooms = position < 0 ? std::vector<Zoom>() : read_zooms(file, position, c.name);
  std::vector<long long> stored;
  if (position < 0) {
    stored = h.bp_resolutions;
  } else {
    for (const Zoom& z : zooms) stored.push_back(z.bin_size);
  }
  std::sort(stored.begin(), stored.end());

  // Each reading's zoom level (an index into `zooms`, or -1) and its merge factor.
  std::vector<long long> zoom_of(binnings.size(), -1), merged(binnings.size(), 0), beads(binnings.size(), 1);
  bool any_norm = false;
  for (std::size_t i = 0; i < binnings.size(); ++i) {
    const long long wanted = binnings.whole_bin_size(i);
    const long long best = largest_dividing(stored, wanted);
    if (best == 0) {
      binnings.defer(i, no_resolution_dividing(path, wanted, stored));
      continue;
    }
    merged[i] = wanted / best;
    // At least one bead, for a chromosome of length 0 too (its records lie in bin 0).
    beads[i] = std::max(1LL, c.length / wanted + (c.length % wanted != 0 ? 1 : 0));
    if (!(static_cast<double>(beads[i]) < kInt32Limit)) continue;  // refused by the binning's finish
    for (std::size_t z = 0; z < zooms.size(); ++z)
      if (zooms[z].bin_size == best) zoom_of[i] = static_cast<long long>(z);
    if (binnings.stored_balance(i).rfind(kNormPrefix, 0) == 0) any_norm = true;
  }

  std::vector<NormEntry> norms;
  if (any_norm) norms = read_norm_index(file, h, master);
  std::vector<std::vector<double>> bin_weights(binnings.size());
  for (std::size_t i = 0; i < binnings.size(); ++i) {
    if (zoom_of[i] < 0 || binnings.stored_balance(i).rfind(kNormPrefix, 0) != 0) continue;
    const std::string norm = binnings.stored_balance(i).substr(std::strlen(kNormPrefix));
    const long long bin_size = zooms[static_cast<std::size_t>(zoom_of[i])].bin_size;
    const long long bins = c.length / bin_size + 1;
    for (const NormEntry& e : norms) {
      if (e.type != norm || e.chrom != static_cast<long long>(index) || e.unit != "BP" || e.bin_size != bin_size) continue;
      bin_weights[i] = read_norm_vector(file, h, e.position, bins, "the " + norm + " vector of " + c.name);
      binnings.set_weights(i, bead_weights(bin_weights[i], merged[i], beads[i]), norm);
    }
  }

  // Every zoom level some reading needs, its blocks one at a time.
  std::string packed, bytes;
  for (std::size_t z = 0; z < zooms.size(); ++z) {
    std::vector<std::size_t> readers;
    for (std::size_t i = 0; i < binnings.size(); ++i)
      if (zoom_of[i] == static_cast<long long>(z)) readers.push_back(i);
    if (readers.empty()) continue;
    const long long last = std::max(0LL, (c.length + zooms[z].bin_size - 1) / zooms[z].bin_size - 1);
    block_pixels(file, h.version, zooms[z].blocks, "a block of " + c.name, last, last, packed, bytes,
                 [&](long long x, long long y, double count) {
                   for (std::size_t i : readers) {
                     const int a = static_cast<int>(x / merged[i] + 1), b = static_cast<int>(y / merged[i] + 1);
                     binnings.add_pixel(i, a, b, pixel_count(count));
                     const std::vector<double>& w = bin_weights[i];
                     if (!w.empty()) binnings.add_balanced_pixel(i, a, b, count * weight_at(w, x) * weight_at(w, y));
                   }
                 });
  }

  std::vector<ContactReading> readings;
  readings.reserve(binnings.size());
  for (std::size_t i = 0; i < binnings.size(); ++i)
    readings.push_back(binnings.finish(i, static_cast<double>(beads[i]), c.name, c.length));
  return readings;
}
