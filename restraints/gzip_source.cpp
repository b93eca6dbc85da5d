// gzip through zlib (see gzip_source.h). Members follow one another; after
// the end of one, any further byte starts the next. The end of the file
// inside a member is a truncated stream; anything zlib refuses is corrupt.
//
// zlib streams where libdeflate (faster at inflating: 0.26 s against 0.46 s
// for the 10-million-line benchmark file) needs a whole member in memory.
// Inflating costs about as much as parsing what it gives, so a second thread
// inflates a few blocks ahead of the reader; a fault it meets waits in its
// place in the stream and is raised when the reader gets there, so that the
// bytes before it and the message are those of inflating in line.
#include "restraints/gzip_source.h"

#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "base/failure.h"
#include "restraints/reader_messages.h"

namespace {

constexpr std::size_t kInputBlock = std::size_t{1} << 18;
constexpr std::size_t kBlockSize = std::size_t{1} << 18;  // inflated bytes a block holds
constexpr int kBlocks = 4;                                // blocks inflated ahead at most

// The inflation itself, in line: fills blocks of text, 0 at the end; a
// fault sets `failure` (never throws: it runs on its own thread).
class Inflater {
 public:
  Inflater(std::FILE* file, std::string prefix, const std::string& path)
      : file_(file), prefix_(std::move(prefix)), path_(path), input_(new unsigned char[kInputBlock]) {
    std::memset(&stream_, 0, sizeof stream_);
    ready_ = inflateInit2(&stream_, 16 + MAX_WBITS) == Z_OK;
  }
  ~Inflater() {
    if (ready_) inflateEnd(&stream_);
  }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  std::size_t inflate_into(char* into, std::size_t capacity, std::string& failure) {
    if (!ready_) return corrupt(failure);
    stream_.next_out = reinterpret_cast<unsigned char*>(into);
    stream_.avail_out = static_cast<uInt>(capacity);
    const uInt wanted = stream_.avail_out;
    while (stream_.avail_out == wanted) {
      if (stream_.avail_in == 0 && !refill(failure)) {
        if (!failure.empty()) return 0;
        if (in_member_) {
          failure = file_prefix(path_) + "ends inside its gzip stream: the file is truncated\n";
          return 0;
        }
        break;
      }
      if (!in_member_ && members_ > 0) {
        // Zeros after a member pad the file (as tape blocks did): skipped;
        // what follows them must be another member or the end.
        while (stream_.avail_in > 0 && *stream_.next_in == 0) {
          ++stream_.next_in;
          --stream_.avail_in;
        }
        if (stream_.avail_in == 0) continue;
      }
      in_member_ = true;
      const int status = inflate(&stream_, Z_NO_FLUSH);
      if (status == Z_STREAM_END) {
        in_member_ = false;
        ++members_;
        if (inflateReset(&stream_) != Z_OK) return corrupt(failure);
      } else if (status != Z_OK) {
        return corrupt(failure);
      }
    }
    return wanted - stream_.avail_out;
  }

 private:
  std::size_t corrupt(std::string& failure) {
    failure = file_prefix(path_) + "has a corrupt gzip stream\n";
    return 0;
  }

  bool refill(std::string& failure) {
    std::size_t got = 0;
    if (served_ < prefix_.size()) {
      got = prefix_.size() - served_;
      std::memcpy(input_.get(), prefix_.data() + served_, got);
      served_ = prefix_.size();
    }
    got += std::fread(input_.get() + got, 1, kInputBlock - got, file_);
    if (got == 0 && std::ferror(file_)) failure = file_prefix(path_) + "open error\n";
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
  bool ready_ = false;
  bool in_member_ = false;  // some byte of the current member has been given to zlib
  long long members_ = 0;   // members inflated whole
};

// A ring of blocks: the worker fills them in turn, the reader empties them in turn.
class GzipSource : public ByteSource {
 public:
  GzipSource(std::FILE* file, std::string prefix, const std::string& path) : inflater_(file, std::move(prefix), path) {
    for (Block& block : blocks_) block.bytes.reset(new char[kBlockSize]);
    worker_ = std::thread([this] { inflate_ahead(); });
  }
  ~GzipSource() override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    worker_.join();
  }
  GzipSource(const GzipSource&) = delete;
  GzipSource& operator=(const GzipSource&) = delete;

  std::size_t read(char* into, std::size_t capacity) override {
    Block& block = blocks_[next_read_ % kBlocks];
    if (taken_ == 0) {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [this] { return filled_ > 0 || finished_; });
      if (filled_ == 0) {
        if (!failure_.empty()) fail(failure_);
        return 0;
      }
    }
    const std::size_t n = std::min(capacity, block.size - taken_);
    std::memcpy(into, block.bytes.get() + taken_, n);
    taken_ += n;
    if (taken_ == block.size) {
      taken_ = 0;
      ++next_read_;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        --filled_;
      }
      changed_.notify_all();
    }
    return n;
  }

 private:
  struct Block {
    std::unique_ptr<char[]> bytes;
    std::size_t size = 0;
  };

  void inflate_ahead() {
    for (long long next = 0;; ++next) {
      {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return filled_ < kBlocks || stop_; });
        if (stop_) return;
      }
      Block& block = blocks_[next % kBlocks];
      std::string failure;
      block.size = inflater_.inflate_into(block.bytes.get(), kBlockSize, failure);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (block.size > 0) ++filled_;
        if (block.size == 0) {
          failure_ = std::move(failure);
          finished_ = true;
        }
      }
      changed_.notify_all();
      if (block.size == 0) return;
    }
  }

  Inflater inflater_;  // used by the worker only
  Block blocks_[kBlocks];
  std::thread worker_;
  std::mutex mutex_;
  std::condition_variable changed_;
  int filled_ = 0;         // blocks inflated and not yet read through
  bool finished_ = false;  // the worker has met the end or a fault
  std::string failure_;    // the fault, raised once the blocks before it are read
  bool stop_ = false;
  long long next_read_ = 0;  // the reader's block
  std::size_t taken_ = 0;    // bytes of it already given
};

}  // namespace

std::unique_ptr<ByteSource> gzip_source(std::FILE* file, std::string prefix, const std::string& path) {
  return std::make_unique<GzipSource>(file, std::move(prefix), path);
}
