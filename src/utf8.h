// Reading UTF-8 one character at a time, for the programs that show names
// or count their characters. Names are bytes: where they are not valid
// UTF-8, each byte counts as a character of its own.
#pragma once

#include <cstddef>
#include <string_view>

// The length, 1 to 4, of the valid UTF-8 sequence of a character from
// U+0080 up that starts `text` at `at`, with its code point in *code; 0
// when the bytes there are ASCII or no such sequence (overlong forms,
// surrogates and code points past U+10FFFF are not).
inline std::size_t utf8_sequence(std::string_view text, std::size_t at, char32_t* code) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[at + k]); };
  const unsigned char b = byte(0);
  std::size_t n;
  char32_t c, least;
  if (b >= 0xc2 && b <= 0xdf) {
    n = 2, c = b & 0x1fu, least = 0x80;
  } else if (b >= 0xe0 && b <= 0xef) {
    n = 3, c = b & 0x0fu, least = 0x800;
  } else if (b >= 0xf0 && b <= 0xf4) {
    n = 4, c = b & 0x07u, least = 0x10000;
  } else {
    return 0;
  }
  if (text.size() - at < n) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    if ((byte(k) & 0xc0) != 0x80) return 0;
    c = c << 6 | (byte(k) & 0x3fu);
  }
  if (c < least || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff)) return 0;
  *code = c;
  return n;
}

// How many characters `text` holds: valid UTF-8 sequences count one each,
// every other byte one.
inline std::size_t utf8_characters(std::string_view text) {
  std::size_t count = 0;
  char32_t code;
  for (std::size_t at = 0; at < text.size(); ++count) {
    const std::size_t n = utf8_sequence(text, at, &code);
    at += n == 0 ? 1 : n;
  }
  return count;
}
