// Text form of numbers (see number_format.h). std::to_chars in general format
// at precision 6 is specified to give exactly what printf("%.6g") gives, which
// is what an output stream writes for a double by default.
#include "base/number_format.h"

#include <charconv>
#include <cmath>

int format_real(double value, char* out) {
  // A whole number below 10^6 in size has at most six digits, which the
  // general format writes as the integer itself (-0 aside: that is "-0").
  if (std::fabs(value) < 1e6) {
    const int whole = static_cast<int>(value);
    if (static_cast<double>(whole) == value && (whole != 0 || !std::signbit(value))) {
      auto result = std::to_chars(out, out + kRealTextMax, whole);
      return static_cast<int>(result.ptr - out);
    }
  }
  auto result = std::to_chars(out, out + kRealTextMax, value, std::chars_format::general, 6);
  return static_cast<int>(result.ptr - out);
}

std::string real_text(double value) {
  char buffer[kRealTextMax];
  return std::string(buffer, static_cast<std::size_t>(format_real(value, buffer)));
}

double real_as_written(double value) {
  char buffer[kRealTextMax];
  const int length = format_real(value, buffer);
  double read = 0.0;
  std::from_chars(buffer, buffer + length, read);
  return read;
}

void append_real(std::string& out, double value) {
  char buffer[kRealTextMax];
  out.append(buffer, static_cast<std::size_t>(format_real(value, buffer)));
}

void append_real_padded(std::string& out, double value, int width) {
  char buffer[kRealTextMax];
  int length = format_real(value, buffer);
  if (length < width) out.append(static_cast<std::size_t>(width - length), ' ');
  out.append(buffer, static_cast<std::size_t>(length));
}

void append_int(std::string& out, long long value) {
  char buffer[24];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}
