// Escapes of control characters in messages (see printable.h).
#include "base/printable.h"

std::string printable(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 32 && byte != 127) {
      out.push_back(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else {
      out += "\\x";
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 15]);
    }
  }
  return out;
}

std::string printable_message(std::string_view message) {
  const bool line_end = !message.empty() && message.back() == '\n';
  if (line_end) message.remove_suffix(1);
  return printable(message) + (line_end ? "\n" : "");
}
