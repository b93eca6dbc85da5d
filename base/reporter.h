// Progress messages of a run go through a reporter that the caller passes in.
// The default one prints them on standard output as the tool always has: a
// line is its text, a newline and a flush; a text has no line end and waits
// in the stream's buffer. Code below the command line never prints itself.
#pragma once

#include <string_view>

class Reporter {
 public:
  virtual ~Reporter() = default;
  // One message line (without its line end).
  virtual void line(std::string_view text) = 0;
  // Text without a line end, and without a flush.
  virtual void text(std::string_view text) = 0;
  // Makes what `text` wrote visible.
  virtual void flush() = 0;
};

// The reporter that writes to standard output (one object for the process).
Reporter& stdout_reporter();
