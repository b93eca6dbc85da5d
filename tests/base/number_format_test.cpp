// Tests of the text form of numbers: every real must come out byte for byte as
// a default-formatted std::ostream writes it, padded fields as std::setw pads
// them, and integers in plain decimal.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <iomanip>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/number_format.h"

namespace {

std::string stream_text(double v) {
  std::ostringstream o;
  o << v;
  return o.str();
}

// `prefix`, then `v` in a field of `width` characters.
std::string stream_padded(const std::string& prefix, double v, int width) {
  std::ostringstream o;
  o << prefix << std::setw(width) << v;
  return o.str();
}

std::string hex_bits(double v) {
  std::ostringstream o;
  o << std::hex << std::bit_cast<std::uint64_t>(v);
  return o.str();
}

// Values from every range of the decimal exponent, the boundaries between
// fixed and exponent notation, and values whose rounding carries a digit.
std::vector<double> tricky_values() {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<double> v = {
      0.0, -0.0, 1.0, -1.0, 0.5, 2.0, 10.0, 100.0, 0.1, 0.2, 0.1 + 0.2, 1.0 / 3.0, 2.0 / 3.0, -2.0 / 3.0,
      1e-5, -1e-5, 1.5e-5, 0.0001, 0.00012345, 0.000123456789, 0.00099999949, 0.000999999951, 9.9999995e-5,
      0.001, 0.01, 123456, 1234567, 999999, 999999.4, 999999.5, 999999.6, 9999995, 99999.95, 100000,
      100000.5, 1e6, -1e6, 123456.5, 12345.65, 1.234565, 8.1, 7.29, 0.9 * 7.29, 10.0 * 0.9 * 0.9 * 0.9 * 0.9,
      1e15, 1e16, 1e17, 123456789012345678.0, 1e21, 1e22, 1e100, 1e300, -1e300, 1.7976931348623157e308,
      DBL_MAX, -DBL_MAX, DBL_MIN, 2.2250738585072014e-308, -2.2250738585072014e-308, 1e-100, 1e-300,
      std::nextafter(DBL_MIN, 0.0), 1e-310, -1e-310, 4.9406564584124654e-324, std::numeric_limits<double>::denorm_min(),
      std::nextafter(1.0, 2.0), std::nextafter(1.0, 0.0), 9.999995, 9.9999949, 0.30000000000000004,
      std::exp(-0.5) + std::exp(-2.5), std::exp(-1.0), std::exp(-745.0), 3.1622776601683795, 2.8284271247461903,
      inf, -inf, nan, -nan, -999999, -123456, 2307, 14744, -7, 65536, 999998, 1e6 - 1, -(1e6 - 1), 1e6 + 1,
  };
  return v;
}

TEST(NumberFormat, MatchesTheStreamOnTrickyValues) {
  for (double value : tricky_values()) {
    SCOPED_TRACE("bits " + hex_bits(value) + ", stream text " + stream_text(value));
    const std::string expected = stream_text(value);
    EXPECT_EQ(real_text(value), expected);
    char buffer[kRealTextMax];
    int length = format_real(value, buffer);
    ASSERT_GE(length, 0);
    ASSERT_LE(length, kRealTextMax);
    EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(length)), expected);
  }
}

TEST(NumberFormat, MatchesTheStreamOnRandomBitPatternsAndDecimals) {
  std::mt19937_64 gen(12345);
  for (int k = 0; k < 200000; ++k) {
    double value;
    if (k % 3 == 0) {
      value = std::bit_cast<double>(gen());  // every exponent, NaN payloads included
    } else if (k % 3 == 1) {
      value = static_cast<double>(static_cast<long long>(gen() % 4000001) - 2000000);  // whole, around 10^6
    } else {
      // Short decimals near the rounding points of six significant digits.
      long long mantissa = static_cast<long long>(gen() % 100000000);
      int exponent = static_cast<int>(gen() % 30) - 15;
      value = static_cast<double>(mantissa) * std::pow(10.0, exponent - 7);
    }
    std::string expected = stream_text(value);
    std::string actual = real_text(value);
    if (actual != expected) {
      ADD_FAILURE() << "bits " << hex_bits(value) << ": got " << actual << ", stream writes " << expected;
      return;
    }
  }
}

TEST(NumberFormat, AppendKeepsWhatIsThere) {
  std::string out = "a:";
  append_real(out, 0.1 + 0.2);
  append_real(out, -1e-5);
  EXPECT_EQ(out, "a:" + stream_text(0.1 + 0.2) + stream_text(-1e-5));
}

TEST(NumberFormat, PaddedLikeSetw) {
  for (double value : tricky_values()) {
    for (int width : {0, 1, 8, 12}) {
      SCOPED_TRACE("bits " + hex_bits(value) + ", width " + std::to_string(width));
      std::string out = "field:";
      append_real_padded(out, value, width);
      EXPECT_EQ(out, stream_padded("field:", value, width));
    }
  }
  // A text longer than the field widens it; nothing is cut.
  std::string out;
  append_real_padded(out, -2.2250738585072014e-308, 8);
  EXPECT_EQ(out, "-2.22507e-308");
  out.clear();
  append_real_padded(out, 1.0, 8);
  EXPECT_EQ(out, "       1");
}

TEST(NumberFormat, IntegersInPlainDecimal) {
  const long long values[] = {0, 1, -1, 7, 42, 1000, -250, 2493, 249222, INT_MAX, INT_MIN, LLONG_MAX, LLONG_MIN};
  for (long long v : values) {
    SCOPED_TRACE(v);
    std::string out = "n=";
    append_int(out, v);
    std::ostringstream o;
    o << "n=" << v;
    EXPECT_EQ(out, o.str());
  }
}

}  // namespace
