// The standard-output reporter (see reporter.h).
#include "base/reporter.h"

#include <cstdio>

#include "base/output.h"

namespace {

// Passes messages on to stdout; text() may leave its bytes in the stream's buffer, which line()
// and flush() empty.
class StdoutReporter final : public Reporter {
 public:
  void line(std::string_view text) override { print_line(text); }
  void text(std::string_view text) override { print_text(text); }
  void flush() override { std::fflush(stdout); }
};

}  // namespace

Reporter& stdout_reporter() {
  // Built on the first call, even when threads race to it.
  static StdoutReporter reporter;
  return reporter;
}
