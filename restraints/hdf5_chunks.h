// The chunks of a cooler dataset, checked before HDF5 reads them: the
// library (1.10) copies a whole chunk's size out of what its filters
// return, past the end of a stored chunk that inflates to less, so each
// chunk a read touches is first unpacked here (its deflate stream and
// checksum) and must give exactly the chunk's size.
#pragma once

#include <hdf5.h>

#include <cstddef>
#include <string>

struct Hdf5Library;

// A dataset's chunk layout and the filters its chunks pass through.
struct ChunkLayout {
  hsize_t chunk = 0;       // values a chunk holds; 0: not chunked
  std::size_t bytes = 0;   // bytes a chunk holds once unpacked
  bool filtered = false;   // whether chunks pass through filters at all
  int deflate = -1;        // index of the deflate filter in the pipeline; -1: none
  int checksum = -1;       // index of the Fletcher-32 checksum; -1: none
  bool unknown = false;    // another filter that may change a chunk's size
};

// The layout of dataset `set` whose stored values take `width` bytes each;
// false when it cannot be read or its chunk size overflows.
bool chunk_layout(const Hdf5Library& h5, hid_t set, std::size_t width, ChunkLayout* layout);

// Whether the chunk that starts at value `first` is absent (read as fill
// values) or unpacks to exactly `layout.bytes`.
bool chunk_is_whole(const Hdf5Library& h5, hid_t set, const ChunkLayout& layout, hsize_t first);
