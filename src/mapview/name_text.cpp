#include "mapview/name_text.h"

#include <cstdio>

namespace {

bool is_control(unsigned char c) { return c < 0x20 || (c >= 0x7f && c < 0xa0); }

}  // namespace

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
      out += static_cast<char>(0x80 | (c & 0x3f));
    }
  }
  if (name.size() > most) out += "\u2026";
  return out;
}

std::string xml_name(std::string_view name, std::size_t most) {
  std::string out;
  for (char b : name.substr(0, most)) {
    const auto c = static_cast<unsigned char>(b);
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        if (is_control(c))
          out += "&#xFFFD;";
        else if (c < 0x80)
          out += static_cast<char>(c);
        else
          out += "&#" + std::to_string(c) + ";";
    }
  }
  if (name.size() > most) out += "&#8230;";
  return out;
}

std::string shown_name(std::string_view name) { return terminal_name(name, longest_shown_name); }

std::string city_named(int i, std::string_view shown) {
  return "city " + std::to_string(i + 1) + " (" + std::string(shown) + ")";
}

std::string city_named(const std::vector<std::string>& names, int i) {
  return city_named(i, shown_name(names[static_cast<std::size_t>(i)]));
}
