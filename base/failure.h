// The one way the tool fails: a failure carries its fixed message up to the
// command line's entry point, which prints it and ends the run with status 1.
// Nothing below the entry point prints a failure or ends the process.
#pragma once

#include <exception>
#include <string>
#include <string_view>

// A failure the user sees: the exact text the run prints (callers include
// any line end the message has).
class Failure : public std::exception {
 public:
  explicit Failure(std::string message) : message_(std::move(message)) {}
  const std::string& message() const { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

// Throws a Failure carrying `message`.
[[noreturn]] void fail(std::string_view message);

// What the entry point does with a failure: writes its message as given (its
// control characters escaped but for a final line end; see printable.h),
// flushes standard output and returns the run's exit status, 1.
int report_failure(const Failure& failure);
