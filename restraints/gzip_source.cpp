// gzip through zlib (see gzip_source.h). Members follow one another; after
// the end of one, any further byte starts the next. The end of the file
// inside a member is a truncated stream; anything zlib refuses is corrupt.
// zlib streams where libdeflate (faster at inflating, 0.26 s against 0.46 s
// for the 10-million-line benchmark file) needs a whole member in memory.
#include "restraints/gzip_source.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "base/failure.h"
#include "restraints/reader_messages.h"

namespace {

constexpr std::size_t kInputBlock = std::size_t{1} << 18;
constexpr std::size_t kOutputBlock = std::size_t{1} << 17;  // parsed while still in the cache

class GzipSource : public ByteSource {
 public:
  GzipSource(std::FILE* file, std::string prefix, const std::string& path)
      : file_(file), prefix_(std::move(prefix)), path_(path), input_(new unsigned char[kInputBlock]) {
    std::memset(&stream_, 0, sizeof stream_);
    if (inflateInit2(&stream_, 16 + MAX_WBITS) != Z_OK) corrupt();
  }
  ~GzipSource() override { inflateEnd(&stream_); }
  GzipSource(const GzipSource&) = delete;
  GzipSource& operator=(const GzipSource&) = delete;

  std::size_t read(char* into, std::size_t capacity) override {
    stream_.next_out = reinterpret_cast<unsigned char*>(into);
    stream_.avail_out = static_cast<uInt>(std::min<std::size_t>(capacity, kOutputBlock));
    const uInt wanted = stream_.avail_out;
    while (stream_.avail_out == wanted) {
      if (stream_.avail_in == 0 && !refill()) {
        if (in_member_) fail(file_prefix(path_) + "ends inside its gzip stream: the file is truncated\n");
        break;
      }
      in_member_ = true;
      const int status = inflate(&stream_, Z_NO_FLUSH);
      if (status == Z_STREAM_END) {
        in_member_ = false;
        if (inflateReset(&stream_) != Z_OK) corrupt();
      } else if (status != Z_OK) {
        corrupt();
      }
    }
    return wanted - stream_.avail_out;
  }

 private:
  [[noreturn]] void corrupt() { fail(file_prefix(path_) + "has a corrupt gzip stream\n"); }

  bool refill() {
    std::size_t got = 0;
    if (served_ < prefix_.size()) {
      got = prefix_.size() - served_;
      std::memcpy(input_.get(), prefix_.data() + served_, got);
      served_ = prefix_.size();
    }
    got += std::fread(input_.get() + got, 1, kInputBlock - got, file_);
    if (got == 0 && std::ferror(file_)) fail(file_prefix(path_) + "open error\n");
    stream_.next_in = input_.get();
    stream_.avail_in = static_cast<uInt>(got);
    return got > 0;
  }

  std::FILE* file_;
  std::string prefix_;
  std::size_t served_ = 0;
  std::string path_;
  std::unique_ptr<unsigned char[]> input_;
  z_stream stream_;
  bool in_member_ = false;  // some byte of the current member has been given to zlib
};

}  // namespace

std::unique_ptr<ByteSource> gzip_source(std::FILE* file, std::string prefix, const std::string& path) {
  return std::make_unique<GzipSource>(file, std::move(prefix), path);
}
