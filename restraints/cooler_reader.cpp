// The cooler source (see cooler_reader.h). A cooler group holds chroms/name
// and chroms/length, indexes/chrom_offset (a chromosome's first bin, one more
// entry than chromosomes) and indexes/bin1_offset (a bin's first pixel), and
// pixels/bin1_id, bin2_id, count sorted by bin1_id. The chromosome's cis block
// lies in the pixel rows of its bins, the only pixels read (in blocks); of
// these, the pixels whose bin2_id falls in the chromosome too and whose
// count is above 0 are contacts. An
// .mcool holds one such group per stored bin size under /resolutions/.
// HDF5 is called through its loaded library (hdf5_library.h).
#include "restraints/cooler_reader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "base/failure.h"
#include "base/isolated_call.h"
#include "base/memory.h"
#include "base/number_format.h"
#include "restraints/byte_source.h"
#include "restraints/cooler_uri.h"
#include "restraints/hdf5_chunks.h"
#include "restraints/hdf5_library.h"
#include "restraints/reader_messages.h"

namespace {

constexpr hsize_t kPixelBlock = 1 << 16;  // pixels read at a time
// Chunks one library read may touch: it keeps a record of about a kilobyte
// for each, so a dataset of tiny chunks is read in pieces of this many.
constexpr hsize_t kChunksPerRead = 1 << 12;
// Variable-length strings and attributes are read in a child process
// (base/isolated_call.h): HDF5 1.10 follows references into the file's
// global heap, and decodes attribute messages, without bounds, and a damaged
// heap or message makes it loop or crash. A few names take milliseconds; a
// child still reading after this long is stopped. The same holds for the
// metadata the library decodes in this process (the superblock, groups'
// B-trees and heaps, object headers: a dataset whose chunk dimension is 0
// divides by zero as it opens): each such first call is made in a child
// before it is made here.
constexpr int kHeapSeconds = 10;
constexpr std::size_t kLongestAttribute = 1 << 20;  // bytes of a fixed-length string attribute read

// Whether the number type `type` (of class `type_class`) is laid out as
// every writer stores integers and IEEE floating-point numbers: 1, 2, 4 or 8
// bytes of integer, 4 or 8 of floating point, every bit used from the first.
// The library's conversions trust a type's precision, offset and fields, and
// a damaged one makes them write past their buffers.
bool plain_number_type(const Hdf5Library& h5, hid_t type, H5T_class_t type_class) {
  const std::size_t size = h5.H5Tget_size(type);
  if (h5.H5Tget_offset(type) != 0 || h5.H5Tget_precision(type) != 8 * size) return false;
  if (type_class == H5T_INTEGER) return size == 1 || size == 2 || size == 4 || size == 8;
  std::size_t sign = 0, exponent = 0, exponent_bits = 0, mantissa = 0, mantissa_bits = 0;
  if (h5.H5Tget_fields(type, &sign, &exponent, &exponent_bits, &mantissa, &mantissa_bits) < 0) return false;
  const std::size_t bias = h5.H5Tget_ebias(type);
  if (size == 4) return sign == 31 && exponent == 23 && exponent_bits == 8 && mantissa == 0 && mantissa_bits == 23 && bias == 127;
  if (size == 8)
    return sign == 63 && exponent == 52 && exponent_bits == 11 && mantissa == 0 && mantissa_bits == 52 && bias == 1023;
  return false;
}

// An HDF5 identifier, closed by its own function.
class Handle {
 public:
  Handle(hid_t id, herr_t (*close)(hid_t)) : id_(id), close_(close) {}
  ~Handle() {
    if (id_ >= 0) close_(id_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  hid_t get() const { return id_; }
  bool ok() const { return id_ >= 0; }

 private:
  hid_t id_;
  herr_t (*close_)(hid_t);
};

class CoolerFile {
 public:
  // The file `file` (or its bytes, `image`, when not null), named `path` in
  // messages (the path as given, a cooler URI included).
  CoolerFile(const std::string& path, const std::string& file, const std::string* image)
      : path_(path), h5_(library(path)), file_(open_probed(h5_, file, image), h5_.H5Fclose),
        file_bytes_(image != nullptr ? image->size() : stored_bytes(file)) {
    if (!file_.ok())
      fail(file_prefix(path_) + "is an HDF5 file that cannot be opened (damaged or truncated)\n");
    Handle creation(h5_.H5Fget_create_plist(file_.get()), h5_.H5Pclose);
    std::size_t lengths = 0;
    if (!creation.ok() || h5_.H5Pget_sizes(creation.get(), &address_bytes_, &lengths) < 0 || address_bytes_ > 16)
      damaged("the superblock");
  }

  const std::string& path() const { return path_; }
  const Hdf5Library& lib() const { return h5_; }

  [[noreturn]] void damaged(const std::string& what) const {
    fail(file_prefix(path_) + "is a cooler file that cannot be read: " + what + " is missing or damaged\n");
  }

  // Whether every link of `name` ("/a/b") exists.
  bool exists(const std::string& name) const {
    std::size_t from = 1;
    while (from <= name.size()) {
      std::size_t slash = name.find('/', from);
      if (slash == std::string::npos) slash = name.size();
      const std::string link = name.substr(0, slash);
      probe("link " + link, link, [&] { h5_.H5Lexists(file_.get(), link.c_str(), H5P_DEFAULT); });
      if (h5_.H5Lexists(file_.get(), link.c_str(), H5P_DEFAULT) <= 0) return false;
      from = slash + 1;
    }
    return true;
  }

  // A one-dimensional dataset of the type class `kind` (or, for kCount, a
  // floating-point one), its extent and chunk layout checked before any read.
  enum Kind { kInteger, kCount, kText };
  class Dataset {
   public:
    Dataset(const CoolerFile& file, const std::string& name, Kind kind)
        : file_(file), name_(name),
          set_(file.open_dataset(name), file.h5_.H5Dclose),
          space_(set_.ok() ? file.h5_.H5Dget_space(set_.get()) : -1, file.h5_.H5Sclose),
          type_(set_.ok() ? file.h5_.H5Dget_type(set_.get()) : -1, file.h5_.H5Tclose) {
      const Hdf5Library& h5 = file.h5_;
      if (!set_.ok() || !space_.ok() || !type_.ok() || h5.H5Sget_simple_extent_ndims(space_.get()) != 1 ||
          h5.H5Sget_simple_extent_dims(space_.get(), &size_, nullptr) < 0)
        file.damaged(name);
      const H5T_class_t type_class = h5.H5Tget_class(type_.get());
      const bool fits = kind == kInteger ? type_class == H5T_INTEGER
                        : kind == kCount ? type_class == H5T_INTEGER || type_class == H5T_FLOAT
                                         : type_class == H5T_STRING;
      if (!fits || (kind != kText && !plain_number_type(h5, type_.get(), type_class))) file.damaged(name);
      variable_ = kind == kText && h5.H5Tis_variable_str(type_.get()) != 0;
      // A variable-length string is stored as its length and a heap address and index.
      const std::size_t width = variable_ ? 8 + file.address_bytes_ : h5.H5Tget_size(type_.get());
      if (width == 0 || !chunk_layout(h5, set_.get(), width, &layout_)) file.damaged(name);
      // Every chunk of a cooler's dataset is written, in a byte of the file at
      // least: more chunks than bytes is an extent or a chunk size damaged
      // (HDF5 would walk each of millions of chunks for a read).
      if (layout_.chunk > 0 && size_ / layout_.chunk > file.file_bytes_) file.damaged(name);
    }
    long long size() const { return size_ > kLargest ? kLargest : static_cast<long long>(size_); }
    hid_t type() const { return type_.get(); }
    bool variable() const { return variable_; }

    // Refuses a range of the dataset that runs past its extent.
    void check_range(long long start, long long count) const {
      if (start < 0 || count < 0 || start > size() || count > size() - start) file_.damaged(name_);
    }
    // `count` (> 0) values from `start` (a checked range) into `into`, as
    // `memory_type`, through a memory space of exactly `count` values.
    void read(hid_t memory_type, long long start, long long count, void* into) const {
      const Hdf5Library& h5 = file_.h5_;
      const hsize_t n = static_cast<hsize_t>(count);
      const std::size_t width = h5.H5Tget_size(memory_type);
      if (width == 0) file_.damaged(name_);
      const hsize_t piece = layout_.chunk > 0 && layout_.chunk < n / kChunksPerRead ? layout_.chunk * kChunksPerRead : n;
      for (hsize_t done = 0; done < n; done += piece) {
        const hsize_t first = static_cast<hsize_t>(start) + done, m = std::min(piece, n - done);
        if (layout_.chunk > 0) {
          std::vector<bool>& whole = file_.whole_chunks_[name_];
          for (hsize_t k = first / layout_.chunk; k <= (first + m - 1) / layout_.chunk; ++k) {
            if (k >= whole.size()) whole.resize(static_cast<std::size_t>(k) + 1, false);
            if (whole[static_cast<std::size_t>(k)]) continue;
            if (!chunk_is_whole(h5, set_.get(), layout_, k * layout_.chunk)) file_.damaged(name_);
            whole[static_cast<std::size_t>(k)] = true;
          }
        }
        Handle memory(h5.H5Screate_simple(1, &m, nullptr), h5.H5Sclose);
        if (!memory.ok() || h5.H5Sselect_hyperslab(space_.get(), H5S_SELECT_SET, &first, nullptr, &m, nullptr) < 0 ||
            h5.H5Dread(set_.get(), memory_type, memory.get(), space_.get(), H5P_DEFAULT,
                       static_cast<char*>(into) + done * width) < 0)
          file_.damaged(name_);
      }
    }
    // The buffers of a read of variable-length strings, returned to the library.
    void reclaim(hid_t memory_type, long long count, void* texts) const {
      const hsize_t n = static_cast<hsize_t>(count);
      Handle memory(file_.h5_.H5Screate_simple(1, &n, nullptr), file_.h5_.H5Sclose);
      if (memory.ok()) file_.h5_.H5Dvlen_reclaim(memory_type, memory.get(), H5P_DEFAULT, texts);
    }

   private:
    static constexpr hsize_t kLargest = static_cast<hsize_t>(std::numeric_limits<long long>::max());
    const CoolerFile& file_;
    const std::string& name_;
    Handle set_, space_, type_;
    hsize_t size_ = 0;
    ChunkLayout layout_;
    bool variable_ = false;
  };

  long long length(const std::string& name) const { return Dataset(*this, name, kInteger).size(); }

  // `count` values of the one-dimensional dataset `name` from `start`, as
  // `memory_type` (T's native type); the range is checked before the buffer
  // is made.
  template <class T>
  std::vector<T> values(const std::string& name, Kind kind, hid_t memory_type, long long start, long long count) const {
    const Dataset set(*this, name, kind);
    set.check_range(start, count);
    if (!fits_in_memory(static_cast<double>(count) * sizeof(T))) damaged(name);
    std::vector<T> out(static_cast<std::size_t>(count));
    if (count > 0) set.read(memory_type, start, count, out.data());
    return out;
  }
  std::vector<long long> integers(const std::string& name, long long start, long long count) const {
    return values<long long>(name, kInteger, h5_.native_llong, start, count);
  }
  // Into a buffer of at least `count` values (a block of pixels).
  template <class T>
  void read(const std::string& name, Kind kind, hid_t memory_type, long long start, long long count, T* into) const {
    const Dataset set(*this, name, kind);
    set.check_range(start, count);
    if (count > 0) set.read(memory_type, start, count, into);
  }

  std::vector<std::string> strings(const std::string& name) const {
    const Dataset set(*this, name, kText);
    const long long n = set.size();
    if (!fits_in_memory(static_cast<double>(n) * 64.0)) damaged(name);
    std::vector<std::string> out;
    if (n == 0) return out;
    if (set.variable()) {
      // The names, each ended by a NUL byte, from a child process.
      const std::optional<std::string> joined = isolated_call(
          [&] {
            Handle memory_type(h5_.H5Tcopy(h5_.c_string), h5_.H5Tclose);
            h5_.H5Tset_size(memory_type.get(), H5T_VARIABLE);
            h5_.H5Tset_cset(memory_type.get(), h5_.H5Tget_cset(set.type()));  // ASCII or UTF-8 as stored
            std::vector<char*> texts(static_cast<std::size_t>(n), nullptr);
            set.read(memory_type.get(), 0, n, texts.data());
            std::string all;
            for (char* t : texts) (all += t == nullptr ? "" : t) += '\0';
            set.reclaim(memory_type.get(), n, texts.data());
            return all;
          },
          kHeapSeconds);
      if (!joined) damaged(name);
      for (std::size_t from = 0; from < joined->size();) {
        const std::size_t end = joined->find('\0', from);
        if (end == std::string::npos) damaged(name);
        out.push_back(joined->substr(from, end - from));
        from = end + 1;
      }
      if (static_cast<long long>(out.size()) != n) damaged(name);
    } else {
      const std::size_t width = h5_.H5Tget_size(set.type());
      if (!fits_in_memory(static_cast<double>(width) * static_cast<double>(n))) damaged(name);
      std::vector<char> bytes(width * static_cast<std::size_t>(n));
      set.read(set.type(), 0, n, bytes.data());
      for (long long k = 0; k < n; ++k) {
        const char* text = bytes.data() + static_cast<std::size_t>(k) * width;
        out.emplace_back(text, std::find(text, text + width, '\0') - text);
      }
    }
    return out;
  }

  // An integer attribute of the object `object`; false when it has none.
  bool integer_attribute(const std::string& object, const char* name, long long* value) const {
    // The answer: nothing (no such attribute) or the value's bytes.
    const std::string answer = attribute_bytes(object, name, [&](hid_t attribute) {
      long long read = 0;
      if (h5_.H5Aread(attribute, h5_.native_llong, &read) < 0) return std::string();
      return std::string(reinterpret_cast<const char*>(&read), sizeof read);
    });
    if (answer.size() != sizeof *value) return false;
    std::memcpy(value, answer.data(), sizeof *value);
    return true;
  }

  // A string attribute of the object `object`; empty when it has none.
  std::string string_attribute(const std::string& object, const char* name) const {
    return attribute_bytes(object, name, [&](hid_t attribute) {
      Handle type(h5_.H5Aget_type(attribute), h5_.H5Tclose);
      if (!type.ok() || h5_.H5Tget_class(type.get()) != H5T_STRING) return std::string();
      if (h5_.H5Tis_variable_str(type.get()) > 0) {
        Handle memory_type(h5_.H5Tcopy(h5_.c_string), h5_.H5Tclose);
        h5_.H5Tset_size(memory_type.get(), H5T_VARIABLE);
        h5_.H5Tset_cset(memory_type.get(), h5_.H5Tget_cset(type.get()));  // ASCII or UTF-8 as stored
        char* text = nullptr;
        if (h5_.H5Aread(attribute, memory_type.get(), &text) < 0 || text == nullptr) return std::string();
        std::string read(text);
        h5_.H5free_memory(text);
        return read;
      }
      const std::size_t width = h5_.H5Tget_size(type.get());
      if (width == 0 || width > kLongestAttribute) return std::string();
      std::string read(width, '\0');
      if (h5_.H5Aread(attribute, type.get(), read.data()) < 0) return std::string();
      return read.substr(0, read.find('\0'));
    });
  }

  // The names of the links in group `name`.
  std::vector<std::string> children(const std::string& name) const {
    probe("group " + name, name, [&] {
      Handle group(h5_.H5Gopen2(file_.get(), name.c_str(), H5P_DEFAULT), h5_.H5Gclose);
      H5G_info_t info;
      if (!group.ok() || h5_.H5Gget_info(group.get(), &info) < 0) return;
      for (hsize_t k = 0; k < info.nlinks; ++k)
        h5_.H5Lget_name_by_idx(group.get(), ".", H5_INDEX_NAME, H5_ITER_INC, k, nullptr, 0, H5P_DEFAULT);
    });
    Handle group(h5_.H5Gopen2(file_.get(), name.c_str(), H5P_DEFAULT), h5_.H5Gclose);
    H5G_info_t info;
    if (!group.ok() || h5_.H5Gget_info(group.get(), &info) < 0) damaged(name);
    std::vector<std::string> out;
    for (hsize_t k = 0; k < info.nlinks; ++k) {
      const ssize_t size = h5_.H5Lget_name_by_idx(group.get(), ".", H5_INDEX_NAME, H5_ITER_INC, k, nullptr, 0, H5P_DEFAULT);
      if (size < 0) damaged(name);
      std::string child(static_cast<std::size_t>(size) + 1, '\0');
      h5_.H5Lget_name_by_idx(group.get(), ".", H5_INDEX_NAME, H5_ITER_INC, k, child.data(), child.size(), H5P_DEFAULT);
      child.resize(static_cast<std::size_t>(size));
      out.push_back(child);
    }
    return out;
  }

 private:
  // Makes `calls` (of the library, on this file) in a child process first,
  // the first time `key` is asked for: a child that dies or hangs makes
  // `what` damaged; one that ends has shown the calls safe here.
  template <class Calls>
  void probe(const std::string& key, const std::string& what, Calls calls) const {
    if (!probed_.insert(key).second) return;
    const auto answer = isolated_call(
        [&] {
          calls();
          return std::string();
        },
        kHeapSeconds);
    if (!answer) damaged(what);
  }

  // Dataset `name` opened, its header decoded in a child first (what the
  // Dataset then asks of it: extent, type, layout and filters).
  hid_t open_dataset(const std::string& name) const {
    probe("dataset " + name, name, [&] {
      Handle set(h5_.H5Dopen2(file_.get(), name.c_str(), H5P_DEFAULT), h5_.H5Dclose);
      if (!set.ok()) return;
      Handle space(h5_.H5Dget_space(set.get()), h5_.H5Sclose);
      hsize_t size = 0;
      if (space.ok() && h5_.H5Sget_simple_extent_ndims(space.get()) == 1)
        h5_.H5Sget_simple_extent_dims(space.get(), &size, nullptr);
      Handle type(h5_.H5Dget_type(set.get()), h5_.H5Tclose);
      if (type.ok()) {
        h5_.H5Tget_class(type.get());
        h5_.H5Tget_size(type.get());
        h5_.H5Tis_variable_str(type.get());
      }
      ChunkLayout layout;
      chunk_layout(h5_, set.get(), 1, &layout);
    });
    return h5_.H5Dopen2(file_.get(), name.c_str(), H5P_DEFAULT);
  }

  // What `read` makes of attribute `name` of `object`, read in a child
  // process (HDF5 may crash or loop on a damaged one: then the file is
  // damaged); empty when the object has no such attribute or it cannot be read.
  template <class Read>
  std::string attribute_bytes(const std::string& object, const char* name, Read read) const {
    const std::optional<std::string> answer = isolated_call(
        [&] {
          if (h5_.H5Aexists_by_name(file_.get(), object.c_str(), name, H5P_DEFAULT) <= 0) return std::string();
          Handle attribute(h5_.H5Aopen_by_name(file_.get(), object.c_str(), name, H5P_DEFAULT, H5P_DEFAULT),
                           h5_.H5Aclose);
          if (!attribute.ok()) return std::string();
          return read(attribute.get());
        },
        kHeapSeconds);
    if (!answer) damaged("the " + std::string(name) + " attribute of " + object);
    return *answer;
  }

  // The file by its path, or from its bytes in memory (`image`, when not null).
  static hid_t open(const Hdf5Library& h5, const std::string& path, const std::string* image) {
    if (image == nullptr) return h5.H5Fopen(path.c_str(), kHdf5ReadOnly, H5P_DEFAULT);
    Handle access(h5.H5Pcreate(h5.file_access), h5.H5Pclose);
    // The library copies the image; no file is read or written.
    if (!access.ok() || h5.H5Pset_fapl_core(access.get(), 1 << 20, 0) < 0 ||
        h5.H5Pset_file_image(access.get(), const_cast<char*>(image->data()), image->size()) < 0)
      return -1;
    // Under a name of its own: the library looks up the real path of a name
    // that is a symbolic link (as /dev/fd/N is), which a pipe has none of.
    return h5.H5Fopen("/nonexistent/chromanneal-image.h5", kHdf5ReadOnly, access.get());
  }

  // The file opened as `open` does, first in a child (the superblock and
  // the root group decoded there): -1 when the child dies or hangs.
  static hid_t open_probed(const Hdf5Library& h5, const std::string& path, const std::string* image) {
    const auto answer = isolated_call(
        [&] {
          Handle file(open(h5, path, image), h5.H5Fclose);
          if (file.ok()) {
            Handle creation(h5.H5Fget_create_plist(file.get()), h5.H5Pclose);
            std::size_t addresses = 0, lengths = 0;
            if (creation.ok()) h5.H5Pget_sizes(creation.get(), &addresses, &lengths);
          }
          return std::string();
        },
        kHeapSeconds);
    return answer ? open(h5, path, image) : -1;
  }

  // The size of the file at `path`; the largest size when it cannot be known.
  static std::uintmax_t stored_bytes(const std::string& path) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    return error ? std::numeric_limits<std::uintmax_t>::max() : size;
  }

  static const Hdf5Library& library(const std::string& path) {
    std::string why;
    const Hdf5Library* lib = hdf5_library(&why);
    if (lib == nullptr) fail(file_prefix(path) + "is an HDF5 file, but the HDF5 library " + why + " cannot be loaded\n");
    return *lib;
  }

  const std::string& path_;
  const Hdf5Library& h5_;
  Handle file_;
  std::uintmax_t file_bytes_;      // the file's size
  std::size_t address_bytes_ = 8;  // of the file's addresses
  // The chunks found whole, each checked once: by dataset, a flag per chunk
  // up to the last one read.
  mutable std::map<std::string, std::vector<bool>> whole_chunks_;
  // The probes made (see probe).
  mutable std::set<std::string> probed_;
};

// A stored resolution: its bin size and the group that holds it ("" for the root).
struct Stored {
  long long bin_size;
  std::string group;
};

// The cooler at `group` (the root when empty): its bin size.
Stored cooler_at(const CoolerFile& file, const std::string& group) {
  const std::string object = group.empty() ? "/" : group;
  long long size = 0;
  if (file.string_attribute(object, "bin-type") == "variable")
    fail(file_prefix(file.path()) + "is a cooler file of bins of varying size: the reader takes fixed bins only\n");
  if (!file.integer_attribute(object, "bin-size", &size) || size < 1) file.damaged("the bin-size");
  return {size, group};
}

// The groups of the file that hold a cooler, as URIs name them (resolutions/N, cells/NAME).
std::vector<std::string> cooler_groups(const CoolerFile& file) {
  std::vector<std::string> groups;
  for (const char* parent : {"resolutions", "cells"})
    if (file.exists(std::string("/") + parent))
      for (const std::string& name : file.children(std::string("/") + parent)) groups.push_back(std::string(parent) + "/" + name);
  return groups;
}

// The resolutions a reading may start from: the one cooler of the group a
// URI names (`group`, "/" for the root), else every stored one.
std::vector<Stored> stored_resolutions(const CoolerFile& file, const std::string& group) {
  std::vector<Stored> stored;
  if (!group.empty()) {
    const std::string g = group == "/" ? "" : group;
    long long size = 0;
    if ((!g.empty() && !file.exists(g)) || !file.integer_attribute(group, "bin-size", &size))
      fail(no_cooler_group(file.path(), group.substr(1), cooler_groups(file)));
    stored.push_back(cooler_at(file, g));
  } else if (file.exists("/resolutions")) {
    for (const std::string& name : file.children("/resolutions")) {
      const std::string g = "/resolutions/" + name;
      // The group's name is its bin size, as the cooler library reads it.
      long long size = 0;
      const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), size);
      if (error != std::errc() || end != name.data() + name.size() || size < 1) file.damaged(g);
      stored.push_back({size, g});
    }
  } else if (file.exists("/cells")) {
    fail(several_coolers(file.path(), cooler_groups(file)));
  } else {
    stored.push_back(cooler_at(file, ""));
  }
  if (stored.empty()) file.damaged("/resolutions");
  std::sort(stored.begin(), stored.end(), [](const Stored& a, const Stored& b) { return a.bin_size < b.bin_size; });
  return stored;
}

// The stored resolution equal to `wanted` bp, else the largest that divides it; null when none does.
const Stored* usable(const std::vector<Stored>& stored, long long wanted) {
  const Stored* best = nullptr;
  for (const Stored& s : stored)
    if (wanted >= 1 && wanted % s.bin_size == 0) best = &s;
  return best;
}

std::string no_usable_resolution(const std::string& path, long long wanted, const std::vector<Stored>& stored) {
  std::vector<long long> bin_sizes;
  for (const Stored& s : stored) bin_sizes.push_back(s.bin_size);
  return no_resolution_dividing(path, wanted, bin_sizes);
}

std::uint32_t pixel_count(double count) {
  if (count >= 4294967295.0) return UINT32_MAX;
  return static_cast<std::uint32_t>(std::llround(count));
}

// Each bead's weight: the mean of the finite weights of the stored bins
// `bead_of` maps to it (a bin mapped below 0 belongs to no bead), NaN when
// none of them has one.
template <typename BeadOf>
std::vector<double> bead_weights(const std::vector<double>& weights, long long beads, BeadOf bead_of) {
  std::vector<double> sum(static_cast<std::size_t>(beads), 0.0), weighed(static_cast<std::size_t>(beads), 0.0);
  for (std::size_t bin = 0; bin < weights.size(); ++bin) {
    const long long bead = bead_of(static_cast<long long>(bin));
    const double w = weights[bin];
    if (bead < 0 || !std::isfinite(w)) continue;
    sum[static_cast<std::size_t>(bead)] += w;
    weighed[static_cast<std::size_t>(bead)] += 1.0;
  }
  for (std::size_t b = 0; b < sum.size(); ++b)
    sum[b] = weighed[b] > 0.0 ? sum[b] / weighed[b] : std::numeric_limits<double>::quiet_NaN();
  return sum;
}

// The pixels of chromosome `chrom` (index) of group `g` at bin size `from`,
// binned at `to` (a multiple of it) into reading `reading`. A pixel's first
// bin is the row of bin1_offset that holds it, so bin1_id is not read.
void read_block(const CoolerFile& file, const std::string& g, long long chrom, long long from, long long to,
                long long beads, Binnings& binnings, std::size_t reading) {
  const std::vector<long long> bins = file.integers(g + "/indexes/chrom_offset", chrom, 2);
  const long long lo = bins[0], hi = bins[1];
  // bin1_offset holds one row more than there are bins.
  if (lo < 0 || hi < lo || hi >= file.length(g + "/indexes/bin1_offset")) file.damaged(g + "/indexes/chrom_offset");
  const std::vector<long long> rows = file.integers(g + "/indexes/bin1_offset", lo, hi - lo + 1);
  for (std::size_t r = 1; r < rows.size(); ++r)
    if (rows[r] < rows[r - 1] || rows[0] < 0) file.damaged(g + "/indexes/bin1_offset");
  const long long p0 = rows.front(), p1 = rows.back();
  const long long merged = to / from;  // stored bins in one bin of the reading
  // Balancing by a stored column of the bins, where the reading asks for it
  // and the file has it: each pixel at the file's bins, each bead the mean of
  // its bins' weights (NaN when all of them are masked).
  const std::string& column = binnings.stored_balance(reading);
  std::vector<double> weights;
  if (!column.empty() && file.exists(g + "/bins/" + column)) {
    weights = file.values<double>(g + "/bins/" + column, CoolerFile::kCount, file.lib().native_double, lo, hi - lo);
    if ((hi - lo + merged - 1) / merged > beads) file.damaged(g + "/indexes/chrom_offset");
    binnings.set_weights(reading, bead_weights(weights, beads, [&](long long k) { return k / merged; }), "weights");
  }
  std::vector<long long> bin2(kPixelBlock);
  std::vector<double> count(kPixelBlock);
  std::size_t row = 0;  // rows[row] <= p < rows[row + 1]
  binnings.sum_balanced_by_rows(reading);  // the rows come in order, and so do their beads
  for (long long p = p0; p < p1; p += std::min(p1 - p, static_cast<long long>(kPixelBlock))) {
    const long long n = std::min(p1 - p, static_cast<long long>(kPixelBlock));
    file.read(g + "/pixels/bin2_id", CoolerFile::kInteger, file.lib().native_llong, p, n, bin2.data());
    file.read(g + "/pixels/count", CoolerFile::kCount, file.lib().native_double, p, n, count.data());
    for (long long k = 0; k < n; ++k) {
      while (rows[row + 1] <= p + k) ++row;
      const long long b2 = bin2[static_cast<std::size_t>(k)];
      const double c = count[static_cast<std::size_t>(k)];
      if (b2 < lo || b2 >= hi || !(c > 0.0)) continue;
      const long long a = static_cast<long long>(row) / merged, b = (b2 - lo) / merged;
      if (a >= beads || b >= beads) file.damaged(g + "/indexes/chrom_offset");  // more bins than the length holds
      binnings.add_pixel(reading, static_cast<int>(a + 1), static_cast<int>(b + 1), pixel_count(c));
      if (!weights.empty())
        binnings.add_balanced_pixel(reading, static_cast<int>(a + 1), static_cast<int>(b + 1),
                                    c * weights[static_cast<std::size_t>(row)] * weights[static_cast<std::size_t>(b2 - lo)]);
    }
  }
}

// The stored resolution reading `i` is read from (its bin size in
// `wanted`), or none: then the reading is deferred with its message.
const Stored* source_of_reading(const std::string& path, const std::vector<Stored>& stored, Binnings& binnings,
                                std::size_t i, long long& wanted) {
  wanted = binnings.whole_bin_size(i);
  const Stored* source = usable(stored, wanted);
  if (source == nullptr) binnings.defer(i, no_usable_resolution(path, wanted, stored));
  return source;
}

// The chromosomes (indexes into `names`) a genome's -chrom word chooses:
// every one for "all", else those of the comma list in its order.
std::vector<long long> genome_chromosomes(const std::string& path, const std::string& chrom,
                                          const std::vector<std::string>& names) {
  std::vector<long long> chosen;
  if (chrom == "all") {
    for (std::size_t k = 0; k < names.size(); ++k) chosen.push_back(static_cast<long long>(k));
    return chosen;
  }
  for (const std::string& name : chromosome_list(chrom)) {
    const long long index = std::find(names.begin(), names.end(), name) - names.begin();
    if (index == static_cast<long long>(names.size())) fail(unknown_chromosome(path, name, names));
    if (std::find(chosen.begin(), chosen.end(), index) != chosen.end()) fail(chromosome_twice(path, name));
    chosen.push_back(index);
  }
  return chosen;
}

// The pixels between the chosen chromosomes of group `g` at bin size `from`,
// binned at `to` (a multiple of it) into reading `reading`: the beads of each
// chromosome follow those of the one before it in `chains`. Cis and trans
// pixels alike; balanced by a stored column as read_block balances.
void read_genome_blocks(const CoolerFile& file, const std::string& g, const std::vector<long long>& chosen,
                        long long from, long long to, const GenomeChains& chains, long long beads, Binnings& binnings,
                        std::size_t reading) {
  const std::vector<long long> offsets =
      file.integers(g + "/indexes/chrom_offset", 0, file.length(g + "/indexes/chrom_offset"));
  const long long file_bins = offsets.empty() ? 0 : offsets.back();
  if (file_bins < 0 || file_bins >= file.length(g + "/indexes/bin1_offset")) file.damaged(g + "/indexes/chrom_offset");
  const long long merged = to / from;
  // Each bin of the file: its bead, or -1 outside the chosen chromosomes.
  std::vector<long long> bead_of(static_cast<std::size_t>(file_bins), -1);
  for (std::size_t c = 0; c < chosen.size(); ++c) {
    const std::size_t k = static_cast<std::size_t>(chosen[c]);
    const long long lo = offsets[k], hi = offsets[k + 1];
    if (lo < 0 || hi < lo || hi > file_bins) file.damaged(g + "/indexes/chrom_offset");
    const long long first = chains.starts[c];
    const long long last = c + 1 < chains.size() ? chains.starts[c + 1] : beads;
    for (long long bin = lo; bin < hi; ++bin) {
      const long long bead = first + (bin - lo) / merged;
      if (bead >= last) file.damaged(g + "/indexes/chrom_offset");  // more bins than the length holds
      bead_of[static_cast<std::size_t>(bin)] = bead;
    }
  }
  const std::string& column = binnings.stored_balance(reading);
  std::vector<double> weights;
  if (!column.empty() && file.exists(g + "/bins/" + column)) {
    weights = file.values<double>(g + "/bins/" + column, CoolerFile::kCount, file.lib().native_double, 0, file_bins);
    binnings.set_weights(reading,
                         bead_weights(weights, beads, [&](long long bin) { return bead_of[static_cast<std::size_t>(bin)]; }),
                         "weights");
  }
  std::vector<long long> bin2(kPixelBlock);
  std::vector<double> count(kPixelBlock);
  for (const long long k : chosen) {
    const long long lo = offsets[static_cast<std::size_t>(k)], hi = offsets[static_cast<std::size_t>(k) + 1];
    const std::vector<long long> rows = file.integers(g + "/indexes/bin1_offset", lo, hi - lo + 1);
    for (std::size_t r = 1; r < rows.size(); ++r)
      if (rows[r] < rows[r - 1] || rows[0] < 0) file.damaged(g + "/indexes/bin1_offset");
    const long long p0 = rows.front(), p1 = rows.back();
    std::size_t row = 0;
    for (long long p = p0; p < p1; p += std::min(p1 - p, static_cast<long long>(kPixelBlock))) {
      const long long n = std::min(p1 - p, static_cast<long long>(kPixelBlock));
      file.read(g + "/pixels/bin2_id", CoolerFile::kInteger, file.lib().native_llong, p, n, bin2.data());
      file.read(g + "/pixels/count", CoolerFile::kCount, file.lib().native_double, p, n, count.data());
      for (long long q = 0; q < n; ++q) {
        while (rows[row + 1] <= p + q) ++row;
        const long long b1 = lo + static_cast<long long>(row), b2 = bin2[static_cast<std::size_t>(q)];
        const double c = count[static_cast<std::size_t>(q)];
        if (b2 < 0 || b2 >= file_bins || !(c > 0.0)) continue;
        const long long a = bead_of[static_cast<std::size_t>(b1)], b = bead_of[static_cast<std::size_t>(b2)];
        if (b < 0) continue;
        binnings.add_pixel(reading, static_cast<int>(a + 1), static_cast<int>(b + 1), pixel_count(c));
        if (!weights.empty())
          binnings.add_balanced_pixel(reading, static_cast<int>(a + 1), static_cast<int>(b + 1),
                                      c * weights[static_cast<std::size_t>(b1)] * weights[static_cast<std::size_t>(b2)]);
      }
    }
  }
}

// Every reading of a genome of several chromosomes (see read_cooler).
std::vector<ContactReading> read_cooler_genome(const std::string& path, const CoolerFile& file,
                                               const std::vector<Stored>& stored, Binnings& binnings,
                                               const std::string& chrom) {
  const std::string& g0 = stored.front().group;
  const std::vector<std::string> names = file.strings(g0 + "/chroms/name");
  const std::vector<long long> lengths = file.integers(g0 + "/chroms/length", 0, static_cast<long long>(names.size()));
  const std::vector<long long> chosen = genome_chromosomes(path, chrom, names);
  std::vector<ContactReading> readings;
  readings.reserve(binnings.size());
  for (std::size_t i = 0; i < binnings.size(); ++i) {
    long long wanted = 0;
    const Stored* source = source_of_reading(path, stored, binnings, i, wanted);
    if (source == nullptr) {
      readings.push_back(binnings.finish(i, 1.0));
      continue;
    }
    GenomeChains chains;
    double beads = 0.0;
    for (const long long k : chosen) {
      const long long length = lengths[static_cast<std::size_t>(k)];
      if (length < 0) file.damaged(g0 + "/chroms/length");
      chains.starts.push_back(static_cast<int>(std::min(beads, kInt32Limit - 1.0)));
      chains.names.push_back(names[static_cast<std::size_t>(k)]);
      chains.sizes.push_back(length);
      beads += static_cast<double>(length / wanted + (length % wanted != 0 ? 1 : 0));
    }
    if (beads < kInt32Limit)
      read_genome_blocks(file, source->group, chosen, source->bin_size, wanted, chains, static_cast<long long>(beads),
                         binnings, i);
    readings.push_back(binnings.finish(i, beads, chrom, 0));
    if (readings.back().failure.empty()) readings.back().data.chains = std::move(chains);
  }
  return readings;
}

}  // namespace

std::vector<ContactReading> read_cooler(const std::string& path, Binnings& binnings, const std::string& chrom,
                                        const std::string* image) {
  const CoolerUri uri = split_cooler_uri(path);
  CoolerFile file(path, uri.file, image);
  const std::vector<Stored> stored = stored_resolutions(file, uri.group);
  if (names_genome(chrom)) return read_cooler_genome(path, file, stored, binnings, chrom);
  const std::string& g0 = stored.front().group;
  const std::vector<std::string> names = file.strings(g0 + "/chroms/name");
  const std::vector<long long> lengths = file.integers(g0 + "/chroms/length", 0, static_cast<long long>(names.size()));
  long long index = 0;
  if (chrom.empty()) {
    if (names.size() != 1) fail(several_chromosomes(path, names));
  } else {
    index = std::find(names.begin(), names.end(), chrom) - names.begin();
    if (index == static_cast<long long>(names.size())) fail(unknown_chromosome(path, chrom, names));
  }
  const std::string& name = names[static_cast<std::size_t>(index)];
  const long long chrom_length = lengths[static_cast<std::size_t>(index)];
  if (chrom_length < 0) file.damaged(g0 + "/chroms/length");

  std::vector<ContactReading> readings;
  readings.reserve(binnings.size());
  for (std::size_t i = 0; i < binnings.size(); ++i) {
    long long wanted = 0;
    const Stored* source = source_of_reading(path, stored, binnings, i, wanted);
    if (source == nullptr) {
      readings.push_back(binnings.finish(i, 1.0));
      continue;
    }
    const long long beads = chrom_length / wanted + (chrom_length % wanted != 0 ? 1 : 0);
    // More beads than the binning counts: refused by it, without a read.
    if (static_cast<double>(beads) < kInt32Limit) read_block(file, source->group, index, source->bin_size, wanted, beads, binnings, i);
    readings.push_back(binnings.finish(i, static_cast<double>(beads), name, chrom_length));
  }
  return readings;
}

long long cooler_uri_bin_size(const std::string& path) {
  const CoolerUri uri = split_cooler_uri(path);
  if (uri.group.empty()) return 0;
  const ContactsInput input = open_contacts_input(uri.file);
  if (!input.hdf5) fail(no_cooler_file(path, uri.file));
  CoolerFile file(path, uri.file, input.hdf5_in_memory ? &input.hdf5_image : nullptr);
  return stored_resolutions(file, uri.group).front().bin_size;
}
