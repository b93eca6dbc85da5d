// Tests of the number parser: parse_real against formatted extraction of a
// double from std::istringstream, token by token and along whole lines: the
// same success or failure, the same value (bit for bit) and the same stopping
// point.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "restraints/number_parser.h"

namespace {

struct Extraction {
  bool ok = false;
  double value = 0.0;
  std::size_t stop = 0;  // characters consumed from the start of the text
};

// The reference: one `>>` on a stream over `text`, in the "C" locale.
Extraction stream_extract(const std::string& text, std::size_t from) {
  std::istringstream in(text.substr(from));
  Extraction e;
  in >> e.value;
  e.ok = !in.fail();
  in.clear();
  std::streampos pos = in.tellg();
  e.stop = from + (pos == std::streampos(-1) ? text.size() - from : static_cast<std::size_t>(pos));
  return e;
}

// The same through parse_real. Text that lies beyond `end` in memory must
// never be read, so the buffer goes on with characters that could extend a
// number.
Extraction parser_extract(const std::string& text, std::size_t from) {
  std::string buffer = text + "1e5.0";
  const char* begin = buffer.data();
  const char* end = begin + text.size();
  Extraction e;
  const char* next = nullptr;
  double value = -12345.0;
  e.ok = parse_real(begin + from, end, &value, &next);
  e.value = value;
  e.stop = next == nullptr ? std::string::npos : static_cast<std::size_t>(next - begin);
  return e;
}

std::string printable(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\t') out += "\\t";
    else if (c == '\r') out += "\\r";
    else if (c == '\n') out += "\\n";
    else if (c == '\v') out += "\\v";
    else if (c == '\f') out += "\\f";
    else out += c;
  }
  return "\"" + out + "\"";
}

// Compares one extraction at `from`; returns where both stopped.
std::size_t expect_same_extraction(const std::string& text, std::size_t from) {
  Extraction want = stream_extract(text, from);
  Extraction got = parser_extract(text, from);
  EXPECT_EQ(got.ok, want.ok) << "text " << printable(text) << " from " << from;
  if (got.ok && want.ok) {
    EXPECT_EQ(std::bit_cast<std::uint64_t>(got.value), std::bit_cast<std::uint64_t>(want.value))
        << "text " << printable(text) << ": got " << got.value << ", stream reads " << want.value;
  }
  EXPECT_EQ(got.stop, want.stop) << "text " << printable(text) << " from " << from << ": rest "
                                 << printable(text.substr(std::min(got.stop, text.size()))) << ", stream leaves "
                                 << printable(text.substr(want.stop));
  return want.stop;
}

std::string join(std::initializer_list<std::string_view> parts) {
  std::string s;
  for (std::string_view p : parts) s.append(p);
  return s;
}

std::vector<std::string> tricky_tokens() {
  std::vector<std::string> t = {
      "", " ", "\t", "\r", "\n", " \t\r\n\v\f",
      "0", "-0", "+0", "5", "-5", "+5", "+", "-", "++5", "+-5", "--5", "-+5",
      ".5", "-.5", "+.5", "5.", "-5.", ".", "-.", "..5", "5..", "5.5.5",
      "5e", "5E", "5e+", "5e-", "5e3", "5E-3", "5e+3", "5e-3x", "5ee3", "5e3e3", "5e3.5", "5e.3", ".e5", "e5",
      "E5", "-e5", ".5e1", "5.e3", "1e5x", "1e5 ", "1e0005", "1e-0005",
      "0x10", "0X1p3", "0x", "x10", "inf", "-inf", "INF", "infinity", "nan", "NaN", "-nan", "nan(1)",
      "1,5", "1,000", "1-2", "1+2", "1.2.3", "12abc", "abc", "#5", "5#",
      "\t7", "  \t 8.25\t", "7\r", "\r7\r", "3\v", "\f-4",
      "0005", "-0005.50", "000", "-000", "00.5e1", "00e1", "00e", "0.000", "000.", "0e0", "-0e-0",
      "123456789012345", "999999999999999", "1234567890123456", "9007199254740993", "18446744073709551615",
      "18446744073709551616", "99999999999999999999", "0000000000000000000001", "-123456789012345",
      "2147483647", "2147483648", "3000000000", "249222000", "999999", "1000000", "1999999.9999999",
      "1e308", "1.7976931348623157e308", "1.7976931348623159e308", "-1.7976931348623159e308", "1e309",
      "1e400", "-1e400", "1e-400", "-1e-400", "1e-310", "4.9406564584124654e-324", "2.4703282292062328e-324",
      "2.4703282292062327e-324", "1e-320", "2.2250738585072011e-308", "0.1", "0.30000000000000004",
      "1e99999999999999999999", "1e-99999999999999999999",
  };
  const std::string ones(400, '1');
  const std::string zeros(400, '0');
  auto digits = [](std::size_t n, char c) { return std::string(n, c); };
  t.push_back(ones);                                         // 1.1e399: too large
  t.push_back(digits(308, '9'));                             // about 1e308: below the largest double
  t.push_back(digits(309, '9'));                             // about 1e309: too large
  t.push_back(join({"1", zeros.substr(1)}));                 // 1e399
  t.push_back(join({ones.substr(200), ".", ones.substr(200)}));
  t.push_back(join({"0.", ones}));                           // long fraction
  t.push_back(join({"0.", zeros.substr(1), "1"}));           // 1e-400 spelled out
  t.push_back(join({zeros, "5"}));                           // leading zeros only
  t.push_back(join({"-", zeros.substr(200), ".", zeros.substr(200), "7e-3"}));
  t.push_back(join({ones, "e-300"}));                        // brought back into range
  t.push_back(join({ones, "x"}));
  // Around the length at which a collected token no longer fits a small buffer.
  for (std::size_t length = 60; length <= 68; ++length) {
    t.push_back(join({"7", zeros.substr(0, length - 1)}));
    t.push_back(join({"0.", zeros.substr(0, length - 3), "3"}));
    t.push_back(join({"-", ones.substr(0, length - 4), "e+5"}));
    t.push_back(join({"1", zeros.substr(0, length - 2), "e"}));
  }
  return t;
}

TEST(NumberParser, MatchesStreamExtractionOnTrickyTokens) {
  for (const std::string& token : tricky_tokens()) {
    SCOPED_TRACE(printable(token.size() > 60 ? token.substr(0, 60) + "..." : token));
    expect_same_extraction(token, 0);
    // The same token after blanks and before further text.
    expect_same_extraction(" \t" + token + " 9", 0);
  }
}

TEST(NumberParser, MatchesStreamExtractionOnRandomText) {
  // Short random words over the characters that matter to a number.
  const std::string alphabet = "0123456789+-.eE x\t\r";
  std::mt19937 gen(2024);
  for (int k = 0; k < 40000; ++k) {
    std::string text(gen() % 10, ' ');
    for (char& c : text) c = alphabet[gen() % alphabet.size()];
    Extraction want = stream_extract(text, 0);
    Extraction got = parser_extract(text, 0);
    bool same = got.ok == want.ok && got.stop == want.stop &&
                (!want.ok || std::bit_cast<std::uint64_t>(got.value) == std::bit_cast<std::uint64_t>(want.value));
    if (!same) {
      ADD_FAILURE() << "text " << printable(text) << ": got ok=" << got.ok << " value=" << got.value
                    << " stop=" << got.stop << "; stream ok=" << want.ok << " value=" << want.value
                    << " stop=" << want.stop;
      return;
    }
  }
}

// Reading a line number after number, as the contacts reader does, stops at
// the same place with the same values as repeated `>>` on one stream.
TEST(NumberParser, SequenceAlongALineMatchesTheStream) {
  const std::string lines[] = {
      "85378\t591085",
      "0 2000000 17 abc 5",
      "1-2+3e2-4.5e-1.5",
      "1e5e5 7",
      "  -0  +.5e+1\t1e400 3",
      "12 5e 6",
      "1,5 2",
      "3000000000 2147483647 -1\r",
      "0x10 20",
      "7.\t.8 . 9",
  };
  for (const std::string& line : lines) {
    SCOPED_TRACE(printable(line));
    // The stream: one object, extraction after extraction until one fails.
    std::istringstream in(line);
    std::vector<double> stream_values;
    double v;
    while (in >> v) stream_values.push_back(v);
    // The parser, resuming where it stopped.
    std::vector<double> parsed;
    const char* p = line.data();
    const char* end = p + line.size();
    const char* next = nullptr;
    while (parse_real(p, end, &v, &next)) {
      parsed.push_back(v);
      ASSERT_GE(next, p);
      ASSERT_LE(next, end);
      p = next;
    }
    ASSERT_EQ(parsed.size(), stream_values.size());
    for (std::size_t k = 0; k < parsed.size(); ++k) {
      EXPECT_EQ(std::bit_cast<std::uint64_t>(parsed[k]), std::bit_cast<std::uint64_t>(stream_values[k]))
          << "number " << k << ": " << parsed[k] << " vs " << stream_values[k];
    }
    // And the failing extraction stops where the stream's does.
    std::size_t from = 0;
    for (std::size_t k = 0; k <= parsed.size(); ++k) from = expect_same_extraction(line, from);
  }
}

}  // namespace
