// The one way the tool fails (see failure.h).
#include "base/failure.h"

#include <cstdio>

#include "base/printable.h"

void fail(std::string_view message) { throw Failure(std::string(message)); }

int report_failure(const Failure& failure) {
  // A name or path in the message cannot split it or reach the terminal raw.
  const std::string message = printable_message(failure.message());
  std::fwrite(message.data(), 1, message.size(), stdout);
  std::fflush(stdout);
  return 1;
}
