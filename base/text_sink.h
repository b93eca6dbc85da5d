// Where a writer puts its text: a buffer it appends to, handed on in large
// pieces. An output file and the reporter's stream are both sinks.
#pragma once

#include <string>

class TextSink {
 public:
  virtual ~TextSink() = default;
  // The buffer the writer appends to.
  virtual std::string& buffer() = 0;
  // Hands on what is buffered once it has grown large.
  virtual void flush_if_large() = 0;
};
