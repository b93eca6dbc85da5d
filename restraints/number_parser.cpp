// Formatted extraction of a double (see number_parser.h). The accepted
// characters follow the stream's rules: an optional sign, leading zeros folded
// into one, digits with at most one decimal point, and an exponent marker only
// after a mantissa digit, with an optional sign; the collected text must then
// convert in full, and an infinite result fails. Short whole numbers are
// converted directly; everything else goes through strtod.
#include "restraints/number_parser.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool parse_real(const char* p, const char* end, double* value, const char** next) {
  while (p != end && is_blank(*p)) ++p;
  if (p == end) {
    *next = p;
    return false;
  }

  // The common token, a whole number of at most 15 digits ended by anything
  // that cannot continue a number, converts directly.
  {
    const char* q = p;
    const bool minus = *q == '-';
    if (*q == '+' || *q == '-') ++q;
    const char* digits = q;
    unsigned long long whole = 0;
    while (q != end && is_digit(*q) && q - digits < 15) whole = whole * 10 + static_cast<unsigned long long>(*q++ - '0');
    if (q != digits && (q == end || (!is_digit(*q) && *q != '.' && *q != 'e' && *q != 'E'))) {
      const double v = static_cast<double>(whole);
      *value = minus ? -v : v;
      *next = q;
      return true;
    }
  }

  // Otherwise collect the characters the stream would collect. Most tokens
  // are short; long ones spill into a string.
  char small[64];
  std::string large;
  int length = 0;
  auto put = [&](char c) {
    if (length < static_cast<int>(sizeof small) - 1) {
      small[length] = c;
    } else {
      if (large.empty()) large.assign(small, static_cast<std::size_t>(length));
      large.push_back(c);
    }
    ++length;
  };

  bool negative = false;
  if (*p == '+' || *p == '-') {
    negative = *p == '-';
    put(*p);
    ++p;
  }
  bool found_mantissa = false;
  bool leading_zero = false;
  while (p != end && *p == '0') {
    if (!found_mantissa) {
      put('0');
      found_mantissa = true;
      leading_zero = true;
    }
    ++p;
  }
  bool found_dec = false;
  bool found_sci = false;
  bool plain_integer = true;  // only digits after the sign
  int digits = leading_zero ? 1 : 0;
  unsigned long long integer = 0;
  while (p != end) {
    char c = *p;
    if (is_digit(c)) {
      put(c);
      found_mantissa = true;
      if (plain_integer) {
        ++digits;
        integer = integer * 10 + static_cast<unsigned long long>(c - '0');
      }
    } else if (c == '.' && !found_dec && !found_sci) {
      put('.');
      found_dec = true;
      plain_integer = false;
    } else if ((c == 'e' || c == 'E') && !found_sci && found_mantissa) {
      put('e');
      found_sci = true;
      plain_integer = false;
      ++p;
      if (p == end) break;
      if (*p == '+' || *p == '-') {
        put(*p);
      } else {
        continue;
      }
    } else {
      break;
    }
    ++p;
  }
  *next = p;

  if (plain_integer && digits > 0 && digits <= 15) {
    double v = static_cast<double>(integer);
    *value = negative ? -v : v;
    return true;
  }
  const char* text;
  if (large.empty()) {
    small[length] = '\0';
    text = small;
  } else {
    text = large.c_str();
  }
  if (length == 0) return false;
  char* stop = nullptr;
  double v = std::strtod(text, &stop);
  if (stop == text || *stop != '\0') return false;
  if (std::isinf(v)) return false;
  *value = v;
  return true;
}
