/*
 * Turns Latin-1 bytes into UTF-8 with control bytes escaped, for a name or the base that starts a
 * message.
 */
#include "terminal_text.h"

#include <cstdio>

std::string terminal_name(std::string_view name, std::size_t most) {
  std::string out;
  for (char b : name.substr(0, most)) {
    const auto c = static_cast<unsigned char>(b);
    if (is_control(c)) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      // Latin-1 0xA0-0xFF is U+00A0-U+00FF, two bytes in UTF-8.
      out += static_cast<char>(0xc0 | (c >> 6));
      // The low six bits: 0xE9 gives 0xC3 above and 0xA9 here.
      out += static_cast<char>(0x80 | (c & 0x3f));
    }
  }
  if (name.size() > most) out += "\u2026";
  return out;
}

std::string with_base_shown(std::string_view base, const std::string& message) {
  // A message shorter than the base compares unequal too, so substr() below stays in range.
  if (message.compare(0, base.size(), base) != 0) return message;
  return terminal_name(base) + message.substr(base.size());
}
