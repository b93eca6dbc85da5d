// Tests of the line layer: line feeds, lone carriage returns and CRLF each
// end one line, whatever the size of the blocks the byte source gives (a
// carriage return at the end of one block, its line feed at the start of the
// next), against a naive character-by-character split.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "restraints/text_lines.h"

namespace {

// Gives `text` in blocks of at most `block` bytes.
class BlockSource : public ByteSource {
 public:
  BlockSource(std::string text, std::size_t block) : text_(std::move(text)), block_(block) {}
  std::size_t read(char* into, std::size_t capacity) override {
    const std::size_t n = std::min({capacity, block_, text_.size() - at_});
    std::memcpy(into, text_.data() + at_, n);
    at_ += n;
    return n;
  }

 private:
  std::string text_;
  std::size_t block_;
  std::size_t at_ = 0;
};

std::vector<std::string> lines_of(const std::string& text, std::size_t block) {
  BlockSource source(text, block);
  TextLines lines(source);
  std::vector<std::string> out;
  lines.each([&out](const char* b, const char* e) { out.emplace_back(b, e); });
  return out;
}

// The rule written plainly: CR LF, CR or LF ends a line; text after the last
// end is a last line.
std::vector<std::string> naive_lines(const std::string& text) {
  std::vector<std::string> out;
  std::string current;
  bool open = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      out.push_back(current);
      current.clear();
      open = false;
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      current += c;
      open = true;
    }
  }
  if (open) out.push_back(current);
  return out;
}

TEST(TextLines, LineEndsInEveryBlockSize) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"line feeds", "1 2\n3 4\n", {"1 2", "3 4"}},
      {"lone carriage returns", "1 2\r3 4\r", {"1 2", "3 4"}},
      {"CRLF is one line end", "1 2\r\n3 4\r\n", {"1 2", "3 4"}},
      {"mixed, last line open", "a\rb\r\nc\nd", {"a", "b", "c", "d"}},
      {"CR CR is an empty line between", "a\r\rb\n", {"a", "", "b"}},
      {"LF CR is two line ends", "a\n\rb", {"a", "", "b"}},
      {"CR LF LF: one empty line", "a\r\n\nb\r", {"a", "", "b"}},
      {"nothing", "", {}},
      {"a lone CR", "\r", {""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(naive_lines(c.text), c.lines);
    for (std::size_t block : {1u, 2u, 3u, 1000u}) {
      SCOPED_TRACE(block);
      EXPECT_EQ(lines_of(c.text, block), c.lines);
    }
  }
}

// Longer than the 1 MiB buffer: a line that must grow it, and many short
// lines with every kind of end across the block boundaries.
TEST(TextLines, LongTextsAcrossBlocks) {
  std::string text(3u << 20, 'x');
  text += "\r\nend";
  EXPECT_EQ(lines_of(text, 65536), naive_lines(text));
  std::string many;
  const char* ends[] = {"\n", "\r", "\r\n"};
  for (int k = 0; many.size() < (5u << 20); ++k) many += std::to_string(k) + ' ' + std::to_string(k * 7) + ends[k % 3];
  EXPECT_EQ(lines_of(many, 100003), naive_lines(many));
}

}  // namespace
