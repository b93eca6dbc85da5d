// Text of the user's (a path, a chromosome name, a word of the command line)
// made fit for a one-line message: control characters are written as escapes,
// so that a message stays one line and sends no byte a terminal would obey.
#pragma once

#include <string>
#include <string_view>

// `text` with each control character (bytes 0 to 31 and 127) written as \n,
// \t, \r or \xHH; every other byte as it is.
std::string printable(std::string_view text);

// A failure's message as printed: printable, but for its one final line end.
std::string printable_message(std::string_view message);
