/*
 * Turns the raw bytes of a name into text fit to show, as XML or for a terminal. shown_bytes()
 * decides where a long name is cut, each_character() walks the part that is kept, and xml_name()
 * and shown_name() each supply two callbacks that escape characters and single bytes in their own
 * way. drawn_length() uses the same cut, so measured and drawn lengths agree. recorded_names()
 * stands apart and swaps in the names of a matching import record.
 */
#include "mapview/name_text.h"

#include <cstdio>

#include "place_record.h"
#include "utf8.h"

namespace {

// The characters a name never passes on as they are: the C1 controls, the
// marks and embeddings that reorder text (U+061C, U+200E, U+200F,
// U+202A-U+202E, U+2066-U+2069) and the line and paragraph separators.
bool held_back(char32_t c) {
  return (c >= 0x80 && c < 0xa0) || c == 0x61c || c == 0x200e || c == 0x200f ||
         (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069) || c == 0x2028 || c == 0x2029;
}

// Calls character(code, bytes) for each valid UTF-8 character from U+0080
// up, and byte(b) for each other byte, of the first shown_bytes(name, most)
// bytes of `name`.
template <class C, class B>
void each_character(std::string_view name, std::size_t most, C character, B byte) {
  const std::size_t end = shown_bytes(name, most);
  char32_t code;
  for (std::size_t at = 0; at < end;) {
    const std::size_t n = utf8_sequence(name, at, &code);
    // A length of 0 stands for a byte to be taken alone, ASCII included; stepping by one there
    // keeps the loop moving on malformed input.
    if (n == 0) {
      byte(static_cast<unsigned char>(name[at++]));
    } else {
      character(code, name.substr(at, n));
      at += n;
    }
  }
}

}  // namespace

std::size_t shown_bytes(std::string_view name, std::size_t most) {
  if (name.size() <= most) return name.size();
  std::size_t at = 0;
  char32_t code;
  while (at < most) {
    const std::size_t n = utf8_sequence(name, at, &code);
    // Stops before a character that would cross the limit, so none is split: for "a" and a
    // two-byte character with `most` at 2, the result is 1.
    if (at + std::max<std::size_t>(n, 1) > most) break;
    at += std::max<std::size_t>(n, 1);
  }
  return at;
}

std::size_t drawn_length(std::string_view name, std::size_t most) {
  const std::size_t shown = shown_bytes(name, most);
  return utf8_characters(name.substr(0, shown)) + (shown < name.size() ? 1 : 0);
}

std::string xml_name(std::string_view name, std::size_t most) {
  std::string out;
  const auto character = [&](char32_t c, std::string_view) {
    out += held_back(c) ? "&#xFFFD;" : "&#" + std::to_string(c) + ";";
  };
  const auto byte = [&](unsigned char c) {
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
        // Bytes from 0x80 up that arrive here belong to no valid sequence and are read as Latin-1,
        // so a lone 0xE9 becomes &#233;.
        if (is_control(c))
          out += "&#xFFFD;";
        else if (c < 0x80)
          out += static_cast<char>(c);
        else
          out += "&#" + std::to_string(c) + ";";
    }
  };
  each_character(name, most, character, byte);
  if (name.size() > most) out += "&#8230;";
  return out;
}

std::string shown_name(std::string_view name) {
  std::string out;
  const auto character = [&](char32_t c, std::string_view bytes) {
    if (!held_back(c)) {
      out += bytes;
      return;
    }
    char escaped[16];
    std::snprintf(escaped, sizeof escaped, "\\u%04X", static_cast<unsigned>(c));
    out += escaped;
  };
  const auto byte = [&](unsigned char c) {
    out += terminal_name(std::string_view(reinterpret_cast<const char*>(&c), 1));
  };
  each_character(name, longest_shown_name, character, byte);
  if (name.size() > longest_shown_name) out += "\u2026";
  return out;
}

std::string city_named(int i, std::string_view shown) {
  return "city " + std::to_string(i + 1) + " (" + std::string(shown) + ")";
}

std::string city_named(const std::vector<std::string>& names, int i) {
  return city_named(i, shown_name(names[static_cast<std::size_t>(i)]));
}

bool recorded_names(const std::string& base, std::vector<std::string>* names) {
  std::string text, dat, err;
  place_record record;
  if (!read_whole_file(base + ".places", &text, &err) ||
      !read_record(text, base + ".places", &record, &err) ||
      record.places.size() != names->size() || !read_whole_file(base + ".dat", &dat, &err))
    return false;
  const file_print now = print_of(dat);
  // The record counts only for the very data file it was made from, so both size and hash must
  // match. No name has been touched yet, which lets each failure return with `names` unchanged.
  if (now.bytes != record.dat.bytes || now.hash != record.dat.hash) return false;
  for (std::size_t i = 0; i < names->size(); ++i) (*names)[i] = std::move(record.places[i].name);
  return true;
}
