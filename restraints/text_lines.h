// The lines of a text input, read from its byte source in large blocks: a
// line ends at a line feed, a carriage return, or a carriage return and line
// feed together; a last line without an end is a line like any other.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "base/failure.h"
#include "restraints/byte_source.h"
#include "restraints/reader_messages.h"

// The longest line read (bytes): a longer one, which no format's line is,
// ends the reading rather than the memory (a gzip member of zeros inflates
// to gigabytes of one line).
inline constexpr std::size_t kLongestLine = std::size_t{1} << 26;  // 64 MiB

class TextLines {
 public:
  // `path` names the input in the message of a line past kLongestLine.
  explicit TextLines(ByteSource& source, std::string path = {})
      : source_(source), path_(std::move(path)), size_(std::size_t{1} << 20), buffer_(new char[size_]) {}

  // The first bytes of the text (at most `n`; fewer when the text is shorter),
  // which each() still gives.
  std::string_view peek(std::size_t n) {
    while (end_ < n && end_ < size_ && fill()) {
    }
    return std::string_view(buffer_.get(), std::min(n, end_));
  }

  // Calls on_line(begin, end) for every line, without its line end.
  template <class OnLine>
  void each(OnLine&& on_line) {
    // The bytes at the buffer's start that an unfinished line holds, already
    // searched: a long line is searched once, not once a block.
    std::size_t searched = 0;
    long long lines = 0;
    for (;;) {
      const char* start = buffer_.get();
      const char* const end = start + end_;
      if (skip_line_feed_ && start != end) {
        if (*start == '\n') ++start;
        skip_line_feed_ = false;
      }
      const char* from = start + searched;
      // The next carriage return is looked for once per block and after
      // each line it ends, so that files without any cost one scan a block.
      const char* cr = find(from, end, '\r');
      for (;;) {
        const char* lf = find(from, end, '\n');
        if (cr != nullptr && (lf == nullptr || cr < lf)) {
          on_line(start, cr);
          start = cr + 1;
          if (start == end) skip_line_feed_ = true;
          else if (*start == '\n') ++start;
          cr = find(start, end, '\r');
        } else if (lf != nullptr) {
          on_line(start, lf);
          start = lf + 1;
        } else {
          break;
        }
        from = start;
        ++lines;
      }
      const std::size_t kept = static_cast<std::size_t>(end - start);
      if (kept > kLongestLine) too_long(lines + 1);
      std::memmove(buffer_.get(), start, kept);
      end_ = kept;
      searched = kept;
      if (!fill()) break;
    }
    if (end_ > 0) on_line(buffer_.get(), buffer_.get() + end_);
  }

 private:
  [[noreturn]] void too_long(long long line) const {
    std::string message = file_prefix(path_) + "has a line longer than 64 MiB";
    fail(message + on_line(line));
  }

  static const char* find(const char* from, const char* end, char c) {
    return static_cast<const char*>(std::memchr(from, c, static_cast<std::size_t>(end - from)));
  }

  // Reads more after the bytes held, doubling the buffer when an unfinished
  // line fills it. False at the end of the text. Not zeroed: only the bytes
  // read are touched.
  bool fill() {
    if (end_ == size_) {
      std::unique_ptr<char[]> larger(new char[2 * size_]);
      std::memcpy(larger.get(), buffer_.get(), end_);
      buffer_ = std::move(larger);
      size_ *= 2;
    }
    const std::size_t got = source_.read(buffer_.get() + end_, size_ - end_);
    end_ += got;
    return got > 0;
  }

  ByteSource& source_;
  std::string path_;
  std::size_t size_;
  std::unique_ptr<char[]> buffer_;
  std::size_t end_ = 0;  // bytes held
  bool skip_line_feed_ = false;  // a carriage return ended the last block's last line
};
