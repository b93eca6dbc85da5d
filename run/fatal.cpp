// The one way the tool fails (see fatal.h).
#include "run/fatal.h"

#include <cstdio>
#include <cstdlib>

void fail(std::string_view message) {
  std::fwrite(message.data(), 1, message.size(), stdout);
  std::fflush(stdout);
  std::exit(1);
}
