// Text form of numbers in every message and file of the tool: reals as the
// default formatting of a C++ output stream (the %g conversion at precision 6),
// integers in plain decimal. Byte-identical to std::ostream << value.
#pragma once

#include <string>

// Longest text a real can take here ("-2.22507e-308" and the like), plus room.
inline constexpr int kRealTextMax = 32;

// Writes `value` into `out` (at least kRealTextMax chars); returns the length.
int format_real(double value, char* out);

// The same text as a string.
std::string real_text(double value);

// The value that text holds, read back: what a file written with it keeps.
double real_as_written(double value);

// Appends the text of `value` to `out`.
void append_real(std::string& out, double value);

// Appends the text of `value` right-aligned in a field of `width` characters;
// a longer text is written in full and widens the field.
void append_real_padded(std::string& out, double value, int width);

// Appends `value` in plain decimal.
void append_int(std::string& out, long long value);
