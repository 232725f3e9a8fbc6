/*
 * Builds the whole HTML page as one string with its style, script and data inside it, so it loads
 * nothing else. page() writes the fixed markup and calls data(), which packs the cities into
 * little-endian arrays, encodes them with base64() and gathers them in a JSON object through
 * member() and json_string(). The arrays run in city order, and some leave out cities they do not
 * concern, so their layout and the script that reads them must change together.
 */
#include "mapview/page.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "mapview/name_text.h"
#include "mapview/page_assets.h"

namespace {

// Appends `v` as `width` bytes, least significant first.
void put(std::string* out, uint32_t v, int width) {
  for (int k = 0; k < width; ++k) out->push_back(static_cast<char>((v >> (8 * k)) & 0xff));
}
// The cast makes negative values wrap, so -1 is written as FF FF; only the low 16 bits of `v` are
// kept.
void put16(std::string* out, int v) { put(out, static_cast<uint32_t>(v), 2); }
void put32(std::string* out, int v) { put(out, static_cast<uint32_t>(v), 4); }
void put_float(std::string* out, double v) {
  const auto f = static_cast<float>(v);
  uint32_t bits;
  // Copies the bits of the float into an integer so that put() fixes their byte order whatever the
  // machine's own is.
  std::memcpy(&bits, &f, sizeof bits);
  put(out, bits, 4);
}

// The JSON object is built by appending: g++ 12 at -O3 takes "literal" +
// std::string for a memcpy that may overlap (-Wrestrict), a false alarm
// that -Werror makes fatal.

// Appends the JSON member "key":value, with a comma before it unless it is
// the first.
void member(std::string* out, const char* key, const std::string& value) {
  // The object starts as "{", so a length of 1 means that no member has been added yet.
  if (out->size() > 1) *out += ',';
  *out += '"';
  *out += key;
  *out += "\":";
  *out += value;
}

template <typename List>
std::string json_strings(const List& list) {
  std::string out = "[";
  for (const auto& s : list) {
    if (out.size() > 1) out += ',';
    out += json_string(s);
  }
  out += ']';
  return out;
}

// The data block: the counts, the words of the panel, and every city's
// numbers as little-endian arrays (see page/data.js for their layout).
std::string data(const description& d) {
  std::string points, sizes, corners, fonts, conflicts, beside, state, other, weights, names;
  for (std::size_t i = 0; i < d.cities.size(); ++i) {
    const shown_city& c = d.cities[i];
    put16(&points, c.x);
    put16(&points, c.y);
    put16(&sizes, c.w);
    put16(&sizes, c.h);
    for (const rect& r : c.positions) {
      // Only the corner with the smaller coordinates is written for each position; the label's
      // width and height are in `sizes`.
      put32(&corners, r.x1);
      put32(&corners, r.y1);
    }
    put_float(&fonts, c.font_size);
    // Equal x1 and x2 mark a city with no box. Only cities with one are listed, so each entry
    // starts with the city's index: 4 bytes for it and 2 for each edge, 12 in all.
    if (c.beside.x1 != c.beside.x2) {
      put32(&beside, static_cast<int>(i));
      for (int v : {c.beside.x1, c.beside.y1, c.beside.x2, c.beside.y2}) put16(&beside, v);
    }
    if (c.position == 0) {
      // The code takes the low three bits and the city counted from 1 the rest, so that no city is
      // 0: code 2 with city index 4 gives 2 | 5 << 3 = 42. Entries carry no index; they follow the
      // order of the unplaced cities, four to each.
      for (const conflict& k : c.conflicts) put32(&conflicts, k.code | (k.by + 1) << 3);
    }
    // One byte for each city: the position in bits 0 to 2, on_map in bit 3 and the change from bit
    // 4 up. Position 3, on the map and moved, gives 3 + 8 + 48 = 59.
    state.push_back(
        static_cast<char>(c.position | (c.on_map ? 8 : 0) | static_cast<int>(c.changed) << 4));
    if (d.compared) other.push_back(static_cast<char>(c.other_position));
    // Weights are at most 10^9, within 32 bits.
    if (d.model.weighted) put(&weights, static_cast<uint32_t>(d.model.weight[i]), 4);
    // A newline can separate the names because shown_name() escapes control characters, so none is
    // left inside a name.
    if (i > 0) names += '\n';
    names += c.name;
  }
  std::vector<std::string> positions;
  // Index 0 is the word for an unplaced label, so a position code picks its words directly.
  for (int code = 0; code <= 4; ++code) positions.push_back(position_named(code, d.model));

  std::string out = "{";
  member(&out, "title", json_string(headline(d)));
  member(&out, "compare", json_string(d.compared ? comparison(d) : ""));
  member(&out, "other", json_string(d.other));
  member(&out, "positions", json_strings(positions));
  member(&out, "conflicts", json_strings(conflict_words));
  member(&out, "n", std::to_string(d.cities.size()));
  member(&out, "names", json_string(names));
  member(&out, "point", json_string(base64(points)));
  member(&out, "size", json_string(base64(sizes)));
  member(&out, "corners", json_string(base64(corners)));
  member(&out, "font", json_string(base64(fonts)));
  member(&out, "why", json_string(base64(conflicts)));
  member(&out, "beside", json_string(base64(beside)));
  member(&out, "state", json_string(base64(state)));
  member(&out, "was", json_string(base64(other)));
  member(&out, "hide", d.model.hide_unlabelled ? "true" : "false");
  member(&out, "weighted", d.model.weighted ? "true" : "false");
  member(&out, "weight", json_string(base64(weights)));
  out += '}';
  return out;
}

}  // namespace

std::string json_string(std::string_view text) {
  std::string out = "\"";
  for (std::size_t k = 0; k < text.size(); ++k) {
    const auto c = static_cast<unsigned char>(text[k]);
    // U+2028 and U+2029 are E2 80 A8 and E2 80 A9 in UTF-8.
    const bool separator = c == 0xe2 && k + 2 < text.size() && text[k + 1] == '\x80' &&
                           (text[k + 2] == '\xa8' || text[k + 2] == '\xa9');
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == '<' || c == '>' || c == '&' || separator) {
      const unsigned code = separator ? (text[k + 2] == '\xa8' ? 0x2028u : 0x2029u) : c;
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", code);
      out += escaped;
      // Together with the loop's own step this passes all three bytes of the separator.
      if (separator) k += 2;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string base64(std::string_view bytes) {
  static constexpr char digits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Every started group of three bytes gives four digits, so this is the exact final length.
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t k = 0; k < bytes.size(); k += 3) {
    const std::size_t left = bytes.size() - k;
    // Three bytes form a 24-bit number that is cut into four 6-bit digits; missing bytes count as
    // zero and their digits become '='. The bytes 48 69 give 0x486900, digits 18, 6 and 36, hence
    // "SGk=".
    uint32_t v = static_cast<uint32_t>(static_cast<unsigned char>(bytes[k])) << 16;
    if (left > 1) v |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[k + 1])) << 8;
    if (left > 2) v |= static_cast<unsigned char>(bytes[k + 2]);
    out += digits[v >> 18];
    out += digits[(v >> 12) & 63];
    out += left > 1 ? digits[(v >> 6) & 63] : '=';
    out += left > 2 ? digits[v & 63] : '=';
  }
  return out;
}

std::string page(const description& d) {
  std::string out =
      "<!DOCTYPE html>\n"
      "<html lang=\"en\">\n"
      "<head>\n"
      "<meta charset=\"utf-8\">\n"
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; script-src '";
  // The policy lets the browser run only a script with this hash, and likewise for the style. The
  // text between the tags must therefore be exactly what was hashed: even a line break added
  // around page_script or page_style would stop it from being applied.
  out += page_script_hash;
  out += "'; style-src '";
  out += page_style_hash;
  out +=
      "'; base-uri 'none'; form-action 'none'\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<title>mapview</title>\n"
      "<style>";
  out += page_style;
  out +=
      "</style>\n"
      "</head>\n"
      "<body>\n"
      "<canvas id=\"map\" role=\"img\" aria-label=\"Map\"></canvas>\n"
      "<canvas id=\"print\" aria-hidden=\"true\"></canvas>\n"
      "<svg id=\"marks\" class=\"none\" aria-hidden=\"true\"></svg>\n"
      "<div id=\"bar\">\n"
      "<span id=\"title\"></span>\n"
      "<noscript><p>";
  // With JavaScript off the page can draw no map, and shows no control.
  out += xml_name(d.base_bytes) + ": " + d.tally;
  out +=
      "</p><p>This page draws the map with JavaScript, which is off here. The picture of the same "
      "name ending in .svg, beside this page, shows the same map.</p></noscript>\n"
      "<span id=\"tools\" hidden>\n"
      "<input id=\"find\" type=\"search\" placeholder=\"Find a city by name or number\" "
      "aria-label=\"Find a city by name or number\">\n"
      "<span id=\"found\" role=\"status\"></span>\n"
      "<label><input id=\"only-unplaced\" type=\"checkbox\"> only ";
  out += unplaced_word(d.model);
  out +=
      "</label>\n"
      "<span id=\"changes\" hidden><span id=\"compare\"></span>\n"
      "<span><span class=\"key gained\"></span>gained <span class=\"key lost\"></span>lost "
      "<span class=\"key moved\"></span>moved</span>\n"
      "<label><input id=\"only-changes\" type=\"checkbox\"> only changes</label></span>\n"
      "<span><button id=\"zoom-in\" title=\"Zoom in (+)\">+</button>"
      "<button id=\"zoom-out\" title=\"Zoom out (-)\">&#8722;</button>"
      "<button id=\"fit\" title=\"Fit the whole map\">Fit</button></span>\n"
      "</span>\n"
      "</div>\n"
      "<div id=\"panel\" hidden aria-live=\"polite\"></div>\n"
      "<script type=\"application/json\" id=\"data\">";
  // The browser does not run a block of type application/json; it is there for the script below,
  // and comes first so that it is already in the document when that script starts.
  out += data(d);
  out += "</script>\n<script>";
  out += page_script;
  out += "</script>\n</body>\n</html>\n";
  return out;
}
