#include "mapview/report.h"

#include <algorithm>
#include <cstdint>

#include "mapview/name_text.h"

namespace {

// Where each position lies around the point; y grows downwards.
constexpr const char* where[] = {"above left", "below left", "above right", "below right"};

std::string point(const city& c) { return std::to_string(c.x) + " " + std::to_string(c.y); }

}  // namespace

std::string tally(const map& m) {
  const auto cities = static_cast<int64_t>(m.fred.size());
  const auto placed =
      std::count_if(m.fred.begin(), m.fred.end(), [](const city& c) { return c.placed(); });
  const int64_t tenths = cities == 0 ? 1000 : placed * 1000 / cities;
  return std::to_string(cities) + " cities, " + std::to_string(placed) + " placed, " +
         std::to_string(cities - placed) + " unplaced, " + std::to_string(tenths / 10) + "." +
         std::to_string(tenths % 10) + "% placed";
}

bool point_on_map(const city& c) { return c.x >= 0 && c.x < limit && c.y >= 0 && c.y < limit; }

std::string refusal(const map& m, const std::vector<std::string>& names, int i, int code) {
  const rect r = position_rect(m.fred[static_cast<std::size_t>(i)], code);
  int by = -1;
  switch (m.used(i, r.x1, r.y1, r.x2, r.y2, &by)) {
    case 0:
      return "free";
    case 1:
      return "off the map";
    case 3:
      return "covers the point of " + city_named(names, by);
    default:
      return "overlaps the label of " + city_named(names, by);
  }
}

std::string report(const map& m, const std::vector<std::string>& names, const std::string& base) {
  std::string out = terminal_name(base) + ": " + tally(m) + "\n";
  const int n = static_cast<int>(m.fred.size());
  for (int i = 0; i < n; ++i) {
    const city& c = m.fred[static_cast<std::size_t>(i)];
    if (c.placed()) continue;
    out += "unplaced " + city_named(names, i) + " at " + point(c) + ", label " +
           std::to_string(c.divx) + " x " + std::to_string(c.divy) + ":";
    for (int code = 1; code <= 4; ++code) {
      out += (code == 1 ? " " : "; ") + std::to_string(code) + " " + where[code - 1] + ": " +
             refusal(m, names, i, code);
    }
    out += "\n";
  }
  for (int i = 0; i < n; ++i) {
    const city& c = m.fred[static_cast<std::size_t>(i)];
    if (!point_on_map(c))
      out += "off the map, not drawn: " + city_named(names, i) + " at " + point(c) + "\n";
  }
  return out;
}
