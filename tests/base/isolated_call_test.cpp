// Tests of calls in a child process (base/isolated_call): the answer comes
// back whole, and a child that crashes, throws, or loops past its time gives
// no answer while the caller goes on.
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "base/isolated_call.h"

TEST(IsolatedCall, AnswersOrNothing) {
  struct Case {
    const char* name;
    std::function<std::string()> call;
    std::optional<std::string> expected;
  };
  const std::string big(200000, 'n');
  const Case cases[] = {
      {"an answer larger than a pipe holds", [&] { return big; }, big},
      {"an empty answer", [] { return std::string(); }, std::string()},
      {"bytes of every value", [] { return std::string("a\0b\n\xff", 5); }, std::string("a\0b\n\xff", 5)},
      {"a crash",
       [] {
         std::raise(SIGSEGV);
         return std::string("never");
       },
       std::nullopt},
      {"an exception", []() -> std::string { throw std::runtime_error("x"); }, std::nullopt},
      {"a loop past its time",
       [] {
         volatile bool forever = true;
         while (forever) {
         }
         return std::string();
       },
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(isolated_call(c.call, 1), c.expected);
  }
}
