// Progress messages on standard output. A "line end" of the tool is a newline
// followed by a flush, so a message is visible the moment it is printed.
#pragma once

#include <string_view>

// Writes `text` to standard output without a line end and without a flush.
void print_text(std::string_view text);
// Writes `text`, a newline, and flushes standard output.
void print_line(std::string_view text);
