/*
 * Rewrites a name byte by byte, testing white space first because tab and LF also lie below 0x20.
 */
#include "mapgeo/one_word.h"

#include "reader.h"

std::string one_word(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (char b : name) {
    const auto c = static_cast<unsigned char>(b);
    if (token_bytes::is_white(b))
      out += "\xC2\xA0";
    else if (c < 0x20 || c == 0x7f)
      out += "\xEF\xBF\xBD";
    else
      out += b;
  }
  return out;
}
