/*
 * Builds GeoJSON input from places, runs mapgeo on it in a scratch directory and matches one-line
 * output against a wanted line or prefix.
 */
#include "mapgeo_support.h"

#include <cstdio>

namespace {

std::string json_text(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    // Where char is signed, UTF-8 bytes from 0x80 up are negative; unsigned, they stay clear of
    // the control range and pass through unescaped.
    const auto b = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (b < 0x20) {
      char e[8];
      std::snprintf(e, sizeof e, "\\u%04x", b);
      out += e;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

}  // namespace

std::string geojson(const std::vector<place>& places) {
  std::string out = "{\"type\":\"FeatureCollection\",\"features\":[\n";
  for (std::size_t k = 0; k < places.size(); ++k) {
    const place& p = places[k];
    char point[96];
    std::snprintf(point, sizeof point, "{\"type\":\"Point\",\"coordinates\":[%.10g,%.10g]}", p.lon,
                  p.lat);
    // Only the name is escaped; weight and geometry go in verbatim, so a string weight must bring
    // its own quotes.
    out += std::string(k > 0 ? ",\n" : "") +
           "{\"type\":\"Feature\",\"properties\":{\"name\":" + json_text(p.name) +
           ",\"pop\":" + p.weight +
           "},\"geometry\":" + (p.geometry.empty() ? std::string(point) : p.geometry) + "}";
  }
  return out + "\n]}\n";
}

outcome mapgeo(const std::vector<std::string>& args, const scratch& dir) {
  return run_program(MAPGEO_EXE, args, dir.path);
}

bool one_line_like(const std::string& text, const std::string& want) {
  // The first newline must also be the last character, which rejects "a" and "a\nb\n" alike.
  if (text.empty() || text.back() != '\n' || text.find('\n') != text.size() - 1) return false;
  const std::string line = text.substr(0, text.size() - 1);
  // "ab..." accepts "ab" and "abc"; "..." alone accepts any single line.
  if (want.size() >= 3 && want.ends_with("..."))
    return line.starts_with(want.substr(0, want.size() - 3));
  return line == want;
}
