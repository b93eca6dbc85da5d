// A text file written whole or not at all. The text goes through one buffer
// into a temporary file beside the target (".NAME.XXXXXX" in the same
// directory), which replaces the target only once every byte is written and
// closed; on any failure, or when the file is abandoned, the temporary is
// removed and a file already at the path keeps its old bytes. Every write
// error is seen: a failed write, flush or close makes finish() report false.
// Targets that are not regular files (a device such as /dev/full, a FIFO)
// are written directly; a path that names a descriptor already open
// (/dev/stdout, /dev/fd/N) is written as a stream through it, so that a
// pipe or a log opened for appending keeps what it holds. A file whose
// directory does not let a temporary be created beside it is refused.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "base/text_sink.h"

struct TemporaryNode;

class OutputFile final : public TextSink {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  // A file never finished is abandoned: its temporary is removed.
  ~OutputFile();

  // Prepares to write `path`; false when it cannot be written.
  bool open(const std::string& path);
  // The buffer that callers append text to; flushed as it grows.
  std::string& buffer() override { return buffer_; }
  void flush_if_large() override {
    if (buffer_.size() >= kChunk) flush();
  }
  // Writes what is buffered, closes the file and puts it in place; false on
  // any write error (the target is then left as it was).
  bool finish();

 private:
  static constexpr std::size_t kChunk = 1 << 16;  // small enough to stay in the caches and its first pages
  void flush();
  void abandon();
  std::FILE* file_ = nullptr;
  std::string target_;     // the path the file takes in the end
  std::string temporary_;  // the temporary being written; empty when written directly
  TemporaryNode* slot_ = nullptr;  // its place in the registry of live temporaries
  std::string buffer_;
  bool failed_ = false;
};

// `path` with its symbolic links followed (also a link to a file that does
// not exist yet): the file that writing through `path` reaches.
std::string followed_path(std::string path);

// Ends the run with the line of an output file `path` that could not be
// written completely ("... Is the disk full?").
[[noreturn]] void fail_unfinished(const std::string& path);

// True when `path` can be opened for writing (a file: also its directory,
// where its temporary is made). Nothing is created, emptied or
// changed, and the test never waits (a FIFO without a reader, a device).
bool can_open_for_writing(const std::string& path);

// Removes every temporary output file still being written. Safe to call
// from a signal handler (it only calls unlink).
void remove_live_temporaries();
