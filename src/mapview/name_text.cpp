/*
 * Turns a name's raw bytes into text for display, escaping for XML or passing through
 * terminal_name(), and numbers cities from 1.
 */
#include "mapview/name_text.h"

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
        // Tested before the ASCII branch, which would copy a control byte below 0x80 unchanged. In
        // Latin-1 a byte's value is its code point, so the numeric reference needs no table.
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
  // `i` counts from 0 and must be a valid index, since nothing checks it.
  return city_named(i, shown_name(names[static_cast<std::size_t>(i)]));
}
