// Chunk checks of the cooler reader (see hdf5_chunks.h), through zlib.
#include "restraints/hdf5_chunks.h"

#include <zlib.h>

#include <cstring>
#include <limits>
#include <vector>

#include "base/memory.h"
#include "restraints/hdf5_library.h"

namespace {

constexpr std::size_t kChecksumBytes = 4;  // Fletcher-32, after the filtered bytes

// The bytes the deflate stream at `data` inflates to, or SIZE_MAX when it is
// corrupt, unfinished, or inflates past `limit`.
std::size_t inflated_size(const unsigned char* data, std::size_t size, std::size_t limit) {
  if (size > std::numeric_limits<uInt>::max()) return SIZE_MAX;
  z_stream s;
  std::memset(&s, 0, sizeof s);
  if (inflateInit(&s) != Z_OK) return SIZE_MAX;
  s.next_in = const_cast<Bytef*>(data);
  s.avail_in = static_cast<uInt>(size);
  unsigned char scratch[1 << 16];
  int status = Z_OK;
  while (status == Z_OK && s.total_out <= limit) {
    s.next_out = scratch;
    s.avail_out = sizeof scratch;
    status = inflate(&s, Z_NO_FLUSH);
    if (status == Z_BUF_ERROR && s.avail_in == 0) break;  // the stream ends early
  }
  const std::size_t out = s.total_out;
  inflateEnd(&s);
  return status == Z_STREAM_END && out <= limit ? out : SIZE_MAX;
}

}  // namespace

bool chunk_layout(const Hdf5Library& h5, hid_t set, std::size_t width, ChunkLayout* layout) {
  *layout = ChunkLayout();
  const hid_t plist = h5.H5Dget_create_plist(set);
  if (plist < 0) return false;
  bool ok = true;
  if (h5.H5Pget_layout(plist) == H5D_CHUNKED) {
    hsize_t chunk = 0;
    ok = h5.H5Pget_chunk(plist, 1, &chunk) == 1 && chunk > 0 && width > 0 &&
         chunk <= std::numeric_limits<std::size_t>::max() / width;
    layout->chunk = chunk;
    layout->bytes = ok ? static_cast<std::size_t>(chunk) * width : 0;
    const int filters = h5.H5Pget_nfilters(plist);
    ok = ok && filters >= 0 && filters <= 32;
    layout->filtered = filters > 0;
    for (int k = 0; ok && k < filters; ++k) {
      unsigned flags = 0, config = 0;
      std::size_t values = 0;
      const H5Z_filter_t id = h5.H5Pget_filter2(plist, static_cast<unsigned>(k), &flags, &values, nullptr, 0, nullptr, &config);
      if (id == H5Z_FILTER_DEFLATE && layout->deflate < 0) layout->deflate = k;
      else if (id == H5Z_FILTER_FLETCHER32 && layout->checksum < 0 && k == filters - 1) layout->checksum = k;
      else if (id != H5Z_FILTER_SHUFFLE) layout->unknown = true;  // shuffling keeps a chunk's size
    }
  }
  h5.H5Pclose(plist);
  return ok;
}

bool chunk_is_whole(const Hdf5Library& h5, hid_t set, const ChunkLayout& layout, hsize_t first) {
  if (layout.chunk == 0 || !layout.filtered || layout.unknown) return true;
  unsigned mask = 0;
  haddr_t address = 0;
  hsize_t stored = 0;
  const hsize_t offset = first - first % layout.chunk;
  if (h5.H5Dget_chunk_info_by_coord(set, &offset, &mask, &address, &stored) < 0) return false;
  if (address == HADDR_UNDEF) return true;  // never written: fill values
  const auto applied = [&](int filter) { return filter >= 0 && (mask & (1u << filter)) == 0; };
  if (!applied(layout.deflate) && !applied(layout.checksum)) return stored == layout.bytes;
  // A deflate stream is never much longer than the bytes it holds.
  if (stored > layout.bytes + layout.bytes / 8 + 1024 + kChecksumBytes) return false;
  if (!fits_in_memory(static_cast<double>(stored))) return false;
  std::vector<unsigned char> raw(static_cast<std::size_t>(stored));
  std::uint32_t filters = 0;
  if (stored > 0 && h5.H5Dread_chunk(set, H5P_DEFAULT, &offset, &filters, raw.data()) < 0) return false;
  std::size_t size = raw.size();
  if (applied(layout.checksum)) {
    if (size < kChecksumBytes) return false;
    size -= kChecksumBytes;
  }
  if (applied(layout.deflate)) size = inflated_size(raw.data(), size, layout.bytes);
  return size == layout.bytes;
}
