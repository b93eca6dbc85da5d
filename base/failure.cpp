// The one way the tool fails (see failure.h).
#include "base/failure.h"

#include <cstdio>

void fail(std::string_view message) { throw Failure(std::string(message)); }

int report_failure(const Failure& failure) {
  const std::string& message = failure.message();
  std::fwrite(message.data(), 1, message.size(), stdout);
  std::fflush(stdout);
  return 1;
}
