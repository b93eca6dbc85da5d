// A text file written from the start (created, or emptied when present),
// through one buffer, whose every write error is seen: a failed write, flush
// or close makes finish() report false, so a full disk is never a success.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "base/text_sink.h"

class OutputFile final : public TextSink {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  // Opens `path` for writing with truncation; false when it cannot be opened.
  bool open(const std::string& path);
  // The buffer that callers append text to; flushed as it grows.
  std::string& buffer() override { return buffer_; }
  void flush_if_large() override {
    if (buffer_.size() >= kChunk) flush();
  }
  // Writes what is buffered and closes the file; false on any write error.
  bool finish();

 private:
  static constexpr std::size_t kChunk = 1 << 16;  // small enough to stay in the caches and its first pages
  void flush();
  std::FILE* file_ = nullptr;
  std::string buffer_;
  bool failed_ = false;
};

// True when `path` can be opened for writing. An existing file is neither
// emptied nor changed; a file that did not exist is not left behind.
bool can_open_for_writing(const std::string& path);
