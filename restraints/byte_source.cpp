// The byte layer (see byte_source.h): a plain file served as it is read, and
// the choice of layer by the file's first bytes (1f 8b: gzip; the HDF5
// signature: a cooler file; "HIC" and a NUL: a .hic file).
#include "restraints/byte_source.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "base/failure.h"
#include "base/memory.h"
#include "restraints/gzip_source.h"
#include "restraints/reader_messages.h"

namespace {

constexpr char kHdf5Signature[] = "\x89HDF\r\n\x1a\n";
constexpr std::size_t kSignatureBytes = 8;

using FileHandle = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// A plain file: the bytes read to look at it first, then the rest.
class FileSource : public ByteSource {
 public:
  FileSource(FileHandle file, std::string prefix, const std::string& path)
      : file_(std::move(file)), prefix_(std::move(prefix)), path_(path) {}
  std::size_t read(char* into, std::size_t capacity) override {
    if (served_ < prefix_.size()) {
      const std::size_t n = std::min(capacity, prefix_.size() - served_);
      std::memcpy(into, prefix_.data() + served_, n);
      served_ += n;
      return n;
    }
    const std::size_t got = std::fread(into, 1, capacity, file_.get());
    if (got == 0 && std::ferror(file_.get())) fail(file_prefix(path_) + "open error\n");
    return got;
  }

 private:
  FileHandle file_;
  std::string prefix_;
  std::size_t served_ = 0;
  std::string path_;
};

// A gzip stream, which owns its file.
class OwningGzip : public ByteSource {
 public:
  OwningGzip(FileHandle file, std::string prefix, const std::string& path)
      : file_(std::move(file)), inner_(gzip_source(file_.get(), std::move(prefix), path)) {}
  std::size_t read(char* into, std::size_t capacity) override { return inner_->read(into, capacity); }

 private:
  FileHandle file_;
  std::unique_ptr<ByteSource> inner_;
};

// Whether HDF5 can open the file at `path` by its name: the library takes
// the name's real path, which a pipe or a deleted file lacks.
bool openable_by_name(const std::string& path) {
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return false;
  struct stat about;
  const bool regular = ::stat(real, &about) == 0 && S_ISREG(about.st_mode);
  std::free(real);
  return regular;
}

// The bytes of `file` after the `prefix` already read, with it.
std::string whole_stream(std::FILE* file, std::string prefix, const std::string& path) {
  std::string bytes = std::move(prefix);
  char block[1 << 16];
  std::size_t got;
  while ((got = std::fread(block, 1, sizeof block, file)) > 0) {
    if (!fits_in_memory(static_cast<double>(bytes.size() + got) * 2.0))
      fail(file_prefix(path) + "is an HDF5 stream too large to hold in memory: give it as a file\n");
    bytes.append(block, got);
  }
  if (std::ferror(file)) fail(file_prefix(path) + "open error\n");
  return bytes;
}

}  // namespace

ContactsInput open_contacts_input(const std::string& path) {
  FileHandle file(std::fopen(path.c_str(), "rb"), std::fclose);
  if (file == nullptr) fail(file_prefix(path) + "open error\n");
  char first[kSignatureBytes];
  const std::size_t got = std::fread(first, 1, kSignatureBytes, file.get());
  if (got < kSignatureBytes && std::ferror(file.get())) fail(file_prefix(path) + "open error\n");
  std::string prefix(first, got);
  ContactsInput input;
  if (got == kSignatureBytes && std::memcmp(first, kHdf5Signature, kSignatureBytes) == 0) {
    input.hdf5 = true;
    if (!openable_by_name(path)) {
      input.hdf5_in_memory = true;
      input.hdf5_image = whole_stream(file.get(), std::move(prefix), path);
    }
  } else if (got >= 4 && std::memcmp(first, "HIC", 4) == 0) {
    input.hic = true;
  } else if (got >= 2 && static_cast<unsigned char>(first[0]) == 0x1f && static_cast<unsigned char>(first[1]) == 0x8b) {
    input.text = std::make_unique<OwningGzip>(std::move(file), std::move(prefix), path);
  } else {
    input.text = std::make_unique<FileSource>(std::move(file), std::move(prefix), path);
  }
  return input;
}
