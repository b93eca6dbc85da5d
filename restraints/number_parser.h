// Reading one real number from text exactly as formatted extraction of a
// double from a C++ input stream does in the "C" locale: the same characters
// accepted, the same value, the same point where reading stops.
#pragma once

// Skips white space at `p`, then reads one real from [p, end). On success
// stores the value and returns true; on failure (no number, a sign or an
// exponent without digits, a value too large for a double) returns false.
// Either way `*next` is set to where the extraction stopped.
bool parse_real(const char* p, const char* end, double* value, const char** next);
