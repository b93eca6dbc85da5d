// The test .hic writer (see hic_writer.h). Layout: header; for each
// chromosome with contacts (then each pair of them with trans contacts), the blocks of every zoom level, then its matrix
// record; the normalization vectors; the master index with (empty) expected
// values and, in version 8, the normalization vector index; in version 9
// that index last, where the header points.
#include "support/hic_writer.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <stdexcept>

namespace {

class Bytes {
 public:
  template <class T>
  void put(T v) {
    char b[sizeof(T)];
    std::memcpy(b, &v, sizeof(T));
    out.append(b, sizeof(T));
  }
  void i8(int v) { put(static_cast<std::int8_t>(v)); }
  void i16(long long v) { put(static_cast<std::int16_t>(v)); }
  void i32(long long v) { put(static_cast<std::int32_t>(v)); }
  void i64(long long v) { put(static_cast<std::int64_t>(v)); }
  void f32(double v) { put(static_cast<float>(v)); }
  void f64(double v) { put(v); }
  void text(const std::string& s) {
    out += s;
    out.push_back('\0');
  }
  template <class T>
  void patch(std::size_t at, T v) {
    std::memcpy(out.data() + at, &v, sizeof(T));
  }
  std::string out;
};

std::string deflated(const std::string& raw) {
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::string out(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
                static_cast<uLong>(raw.size()), 6) != Z_OK)
    throw std::runtime_error("zlib");
  out.resize(size);
  return out;
}

// The number of the block holding (x, y): rows and columns of blocks in
// version 8 and between two chromosomes; in version 9 cis matrices (x <= y)
// the position along the diagonal and the depth away from it.
long long block_number(const HicContent& c, long long x, long long y, long long columns, bool cis) {
  if (c.version == 8 || !cis) return (y / c.block_bins) * columns + x / c.block_bins;
  const long long along = (x + y) / 2 / c.block_bins;
  const long long depth = static_cast<long long>(std::log2(1.0 + std::abs(static_cast<double>(x - y)) / std::sqrt(2.0) / c.block_bins));
  return depth * columns + along;
}

// One block's records, uncompressed.
std::string block_bytes(const HicContent& c, const std::vector<HicPixel>& pixels) {
  long long x0 = pixels[0].x, y0 = pixels[0].y, x1 = x0, y1 = y0;
  bool shorts = !c.float_counts;
  for (const HicPixel& p : pixels) {
    x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
    if (p.count != std::floor(p.count) || p.count >= 32767) shorts = false;
  }
  Bytes b;
  b.i32(static_cast<long long>(pixels.size()));
  b.i32(x0);
  b.i32(y0);
  b.i8(shorts ? 0 : 1);  // 1: counts as floats
  const bool short_bins = !(c.version == 9 && c.int_offsets);
  if (c.version == 9) {
    b.i8(short_bins ? 0 : 1);  // 1: x offsets as ints
    b.i8(short_bins ? 0 : 1);  // 1: y offsets as ints
  }
  auto bin = [&](long long v) { short_bins ? b.i16(v) : b.i32(v); };
  auto count = [&](double v) { shorts ? b.i16(static_cast<long long>(v)) : b.f32(v); };
  if (c.dense_blocks) {
    b.i8(2);
    const long long width = x1 - x0 + 1, height = y1 - y0 + 1;
    std::map<std::pair<long long, long long>, double> at;
    for (const HicPixel& p : pixels) at[{p.x, p.y}] = p.count;
    b.i32(width * height);
    b.i16(width);
    for (long long y = y0; y <= y1; ++y)
      for (long long x = x0; x <= x1; ++x) {
        auto it = at.find({x, y});
        if (it != at.end()) count(it->second);
        else if (shorts) b.i16(-32768);
        else b.f32(std::nan(""));
      }
  } else {
    b.i8(1);
    std::map<long long, std::vector<const HicPixel*>> rows;
    for (const HicPixel& p : pixels) rows[p.y].push_back(&p);
    bin(static_cast<long long>(rows.size()));
    for (const auto& [y, row] : rows) {
      bin(y - y0);
      bin(static_cast<long long>(row.size()));
      for (const HicPixel* p : row) {
        bin(p->x - x0);
        count(p->count);
      }
    }
  }
  return b.out;
}

struct Written {
  std::string bytes;
  std::map<long long, std::vector<HicBlockPlace>> first_chrom_blocks;  // of the first matrix written, by bin size
};

Written write(const HicContent& c) {
  Bytes f;
  f.out = std::string("HIC", 4);
  f.i32(c.version);
  const std::size_t master_at = f.out.size();
  f.i64(0);
  f.text("test");
  std::size_t norm_index_at = 0;
  if (c.version == 9) {
    norm_index_at = f.out.size();
    f.i64(0);
    f.i64(0);
  }
  f.i32(1);
  f.text("software");
  f.text("chromanneal tests");
  f.i32(static_cast<long long>(c.chroms.size()) + 1);
  long long genome = 0;
  for (const auto& ch : c.chroms) genome += ch.length;
  f.text("All");
  c.version == 9 ? f.i64(genome / 1000) : f.i32(genome / 1000);
  for (const auto& ch : c.chroms) {
    f.text(ch.name);
    c.version == 9 ? f.i64(ch.length) : f.i32(ch.length);
  }
  f.i32(static_cast<long long>(c.resolutions.size()));
  for (long long r : c.resolutions) f.i32(r);
  f.i32(static_cast<long long>(c.fragment_resolutions.size()));
  for (long long r : c.fragment_resolutions) f.i32(r);
  // Fragment sites (none) of each chromosome, listed when fragment resolutions are.
  if (!c.fragment_resolutions.empty())
    for (std::size_t k = 0; k <= c.chroms.size(); ++k) f.i32(0);

  Written w;
  std::vector<std::pair<std::string, std::pair<long long, long long>>> entries;  // key, (position, size)
  // The matrices: each chromosome's cis one, then those between two.
  struct Matrix {
    std::size_t chrom1, chrom2;
    const HicContent::Chrom* cis;
    const HicContent::Trans* trans;
  };
  std::vector<Matrix> matrices;
  for (std::size_t k = 0; k < c.chroms.size(); ++k)
    if (!c.chroms[k].contacts.empty()) matrices.push_back({k, k, &c.chroms[k], nullptr});
  for (const HicContent::Trans& t : c.trans)
    if (!t.contacts.empty()) matrices.push_back({t.chrom1, t.chrom2, nullptr, &t});
  for (const Matrix& m : matrices) {
    const std::size_t k = m.chrom1;
    const long long length = std::max(c.chroms[m.chrom1].length, c.chroms[m.chrom2].length);
    struct Level {
      long long bin_size, columns;
      std::vector<std::pair<long long, HicBlockPlace>> blocks;
    };
    std::vector<Level> levels;
    for (long long r : c.resolutions) {
      Level level{r, (length / r + 1) / c.block_bins + 1, {}};
      std::map<long long, std::vector<HicPixel>> blocks;
      for (const HicPixel& p : m.cis != nullptr ? hic_pixels(*m.cis, r) : hic_pixels(*m.trans, r))
        blocks[block_number(c, p.x, p.y, level.columns, m.cis != nullptr)].push_back(p);
      for (const auto& [number, pixels] : blocks) {
        const std::string packed = deflated(block_bytes(c, pixels));
        level.blocks.push_back({number, {static_cast<long long>(f.out.size()), static_cast<long long>(packed.size())}});
        f.out += packed;
      }
      if (&m == &matrices.front())
        for (const auto& b : level.blocks) w.first_chrom_blocks[r].push_back(b.second);
      levels.push_back(std::move(level));
    }
    const long long matrix_at = static_cast<long long>(f.out.size());
    const long long index = static_cast<long long>(k) + 1, index2 = static_cast<long long>(m.chrom2) + 1;
    f.i32(index);
    f.i32(index2);
    f.i32(static_cast<long long>(levels.size()));
    for (std::size_t z = 0; z < levels.size(); ++z) {
      f.text("BP");
      f.i32(static_cast<long long>(z));
      for (int s = 0; s < 4; ++s) f.f32(0.0);
      f.i32(levels[z].bin_size);
      f.i32(c.block_bins);
      f.i32(levels[z].columns);
      f.i32(static_cast<long long>(levels[z].blocks.size()));
      for (const auto& [number, place] : levels[z].blocks) {
        f.i32(number);
        f.i64(place.position);
        f.i32(place.size);
      }
    }
    entries.push_back({std::to_string(index) + "_" + std::to_string(index2),
                       {matrix_at, static_cast<long long>(f.out.size()) - matrix_at}});
  }

  std::vector<std::pair<long long, long long>> norm_places;
  for (const HicNormVector& n : c.norms) {
    const long long at = static_cast<long long>(f.out.size());
    c.version == 9 ? f.i64(static_cast<long long>(n.values.size())) : f.i32(static_cast<long long>(n.values.size()));
    for (double v : n.values) c.version == 9 ? f.f32(v) : f.f64(v);
    norm_places.push_back({at, static_cast<long long>(f.out.size()) - at});
  }
  auto norm_index = [&](Bytes& b) {
    b.i32(static_cast<long long>(c.norms.size()));
    for (std::size_t k = 0; k < c.norms.size(); ++k) {
      b.text(c.norms[k].type);
      b.i32(static_cast<long long>(c.norms[k].chrom) + 1);
      b.text("BP");
      b.i32(c.norms[k].bin_size);
      b.i64(norm_places[k].first);
      c.version == 9 ? b.i64(norm_places[k].second) : b.i32(norm_places[k].second);
    }
  };

  const long long master = static_cast<long long>(f.out.size());
  Bytes footer;
  footer.i32(static_cast<long long>(entries.size()));
  for (const auto& [key, place] : entries) {
    footer.text(key);
    footer.i64(place.first);
    footer.i32(place.second);
  }
  // Expected values (one per bin of the longest chromosome, all 1, no
  // scale factors): plain ones at every resolution, and normalized ones of
  // each normalization at the resolutions it has vectors for, by which a
  // reader learns which normalizations the file offers.
  long long longest = 0;
  for (const auto& ch : c.chroms) longest = std::max(longest, ch.length);
  auto expected = [&](long long bin_size) {
    footer.text("BP");
    footer.i32(bin_size);
    const long long n = longest / bin_size + 1;
    c.version == 9 ? footer.i64(n) : footer.i32(n);
    for (long long k = 0; k < n; ++k) c.version == 9 ? footer.f32(1.0) : footer.f64(1.0);
    footer.i32(0);
  };
  footer.i32(static_cast<long long>(c.resolutions.size()));
  for (long long r : c.resolutions) expected(r);
  // The master index's length counts its entries and these expected values;
  // the normalized ones (and in version 8 the vector index) follow it.
  const long long counted = static_cast<long long>(footer.out.size());
  std::vector<std::pair<std::string, long long>> normalized;
  for (const HicNormVector& n : c.norms)
    if (std::find(normalized.begin(), normalized.end(), std::make_pair(n.type, n.bin_size)) == normalized.end())
      normalized.push_back({n.type, n.bin_size});
  footer.i32(static_cast<long long>(normalized.size()));
  for (const auto& [type, bin_size] : normalized) {
    footer.text(type);
    expected(bin_size);
  }
  if (c.version == 8) norm_index(footer);
  c.version == 9 ? f.i64(counted) : f.i32(counted);
  f.out += footer.out;
  f.patch(master_at, static_cast<std::int64_t>(master));
  if (c.version == 9) {
    const long long at = static_cast<long long>(f.out.size());
    Bytes index;
    norm_index(index);
    f.out += index.out;
    f.patch(norm_index_at, static_cast<std::int64_t>(at));
    f.patch(norm_index_at + 8, static_cast<std::int64_t>(index.out.size()));
  }
  w.bytes = std::move(f.out);
  return w;
}

}  // namespace

std::vector<HicPixel> hic_pixels(const HicContent::Chrom& chrom, long long bin_size) {
  std::map<std::pair<long long, long long>, double> sums;
  for (const HicContact& c : chrom.contacts) {
    const long long a = c.pos1 / bin_size, b = c.pos2 / bin_size;
    sums[{std::min(a, b), std::max(a, b)}] += c.count;
  }
  std::vector<HicPixel> out;
  for (const auto& [bins, count] : sums) out.push_back({bins.first, bins.second, count});
  return out;
}

std::vector<HicPixel> hic_pixels(const HicContent::Trans& trans, long long bin_size) {
  std::map<std::pair<long long, long long>, double> sums;
  for (const HicContact& c : trans.contacts) sums[{c.pos1 / bin_size, c.pos2 / bin_size}] += c.count;
  std::vector<HicPixel> out;
  for (const auto& [bins, count] : sums) out.push_back({bins.first, bins.second, count});
  return out;
}

std::string hic_file(const HicContent& content) { return write(content).bytes; }

std::vector<HicBlockPlace> hic_blocks(const HicContent& content, long long bin_size) {
  return write(content).first_chrom_blocks[bin_size];
}

std::string hic_block_record(const HicBlockPlace& block, std::int32_t size) {
  std::string bytes(12, '\0');
  std::memcpy(bytes.data(), &block.position, 8);
  std::memcpy(bytes.data() + 8, &size, 4);
  return bytes;
}
