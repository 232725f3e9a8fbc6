/*
 * Turns a description into the report's text: the headline, an optional comparison line, then
 * three passes over the cities in index order, for unplaced labels, points off the map and changed
 * labels. Each pass tests a field of its own, so one city can have a line in several of them.
 */
#include "mapview/report.h"

namespace {

std::string point(const shown_city& c) { return std::to_string(c.x) + " " + std::to_string(c.y); }

}  // namespace

std::string report(const description& d) {
  std::string out = headline(d) + "\n";
  if (d.compared) out += comparison(d) + "\n";
  const int n = static_cast<int>(d.cities.size());
  for (int i = 0; i < n; ++i) {
    const shown_city& c = d.cities[static_cast<std::size_t>(i)];
    if (c.position != 0) continue;
    out += unplaced_word(d.model);
    out += ' ';
    out += city_named(d, i) + " at " + point(c) + weight_named(d, i) + ", label " +
           std::to_string(c.w) + " x " + std::to_string(c.h) + ":";
    // Position codes run from 1 to 4 while conflicts is indexed from 0, so code 3 reads
    // conflicts[2].
    for (int code = 1; code <= 4; ++code) {
      out += (code == 1 ? " " : "; ") + position_named(code) + ": " +
             conflict_text(d, c.conflicts[static_cast<std::size_t>(code - 1)]);
    }
    out += "\n";
  }
  for (int i = 0; i < n; ++i) {
    const shown_city& c = d.cities[static_cast<std::size_t>(i)];
    if (!c.on_map) {
      out += "off the map, not drawn: " + city_named(d, i) + " at " + point(c) +
             weight_named(d, i) + "\n";
    }
  }
  for (int i = 0; i < n; ++i) {
    const shown_city& c = d.cities[static_cast<std::size_t>(i)];
    if (c.changed == change::same) continue;
    // Indexed by the value of c.changed, so the words must stay in the order of the enumerators of
    // change.
    constexpr const char* kind[] = {"", "gained ", "lost ", "moved "};
    out += kind[static_cast<int>(c.changed)] + city_named(d, i) + weight_named(d, i) + ": " +
           position_named(c.position, d.model) + ", " + position_named(c.other_position, d.model) +
           " in " + d.other + "\n";
  }
  return out;
}

std::string report(const map& m, const std::vector<std::string>& names, const std::string& base) {
  return report(describe(m, names, base));
}
