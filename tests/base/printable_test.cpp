// Tests of the escapes that keep a message one line (printable.h), in-process
// and through the built tool's messages naming a path or a chromosome.
#include "base/printable.h"

#include <gtest/gtest.h>

#include <string>

#include "support/run_binary.h"

namespace {

TEST(Printable, ControlCharactersAreEscaped) {
  struct Case {
    std::string text, expected;
  };
  const Case cases[] = {
      {"plain/path.txt", "plain/path.txt"},
      {"a\nb", "a\\nb"},
      {"a\tb\rc", "a\\tb\\rc"},
      {std::string("a\0b", 3), "a\\x00b"},
      {"\x1b[31mred", "\\x1b[31mred"},
      {"\x7f", "\\x7f"},
      {"caf\xc3\xa9 \\", "caf\xc3\xa9 \\"},  // UTF-8 and backslashes as they are
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(printable(c.text), c.expected);
  }
  EXPECT_EQ(printable_message("bad\nname\n"), "bad\\nname\n");
  EXPECT_EQ(printable_message("no line end "), "no line end ");
}

TEST(PrintableTool, AMessageNamingUserTextIsOneLine) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  const Case cases[] = {
      {{"-i", "no\nsuch\tfile", "-res", "1"}, "no\\nsuch\\tfile"},
      {{"-i", "c.txt", "-res", "1", "-models", "2\x1b"}, "The option -models takes a whole number; it is 2\\x1b\n"},
      {{"-i", "c.txt", "-res", "1", "-o", "s.txt", "-pdb", "no\ndir/s.pdb"},
       "Unable to open the output file no\\ndir/s.pdb\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.out);
    const RunResult r = run_tool(c.args, {{"c.txt", "0 2500000\n1000000 3500000\n"}});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << r.out;
  }
}

TEST(PrintableTool, AProgressLineNamingAPathIsOneLine) {
  const RunResult r = run_tool({"-i", "c.txt", "-res", "1", "-seed", "1", "-o", "s.txt", "-report", "r\n\x1b.json"},
                               {{"c.txt", "0 2500000\n1000000 3500000\n"}});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("\nQuality report written to r\\n\\x1b.json\n"), std::string::npos) << r.out;
  EXPECT_TRUE(r.has_file("r\n\x1b.json"));  // the file has the name it was given
}

}  // namespace
