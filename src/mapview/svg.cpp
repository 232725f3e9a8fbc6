#include "mapview/svg.h"

#include <algorithm>
#include <cstdio>

#include "mapview/name_text.h"

namespace {

// The margins around the map, for the title and the axis numbers.
constexpr int left = 60, top = 70, right = 60, bottom = 30;

// Unplaced names are cut after `longest` bytes, since nothing limits them
// to the map.
constexpr std::size_t longest = 40;

// `v` with at most two decimals and no trailing zeros.
std::string num(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", v);
  std::string s = text;
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s == "-0" ? "0" : s;
}

}  // namespace

std::string svg(const description& d) {
  const std::string width = std::to_string(left + limit + right);
  const std::string height = std::to_string(top + limit + bottom);
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" +
      width + "\" height=\"" + height + "\" viewBox=\"" + std::to_string(-left) + " " +
      std::to_string(-top) + " " + width + " " + height + "\">\n";
  out += "<rect x=\"" + std::to_string(-left) + "\" y=\"" + std::to_string(-top) + "\" width=\"" +
         width + "\" height=\"" + height + "\" fill=\"white\"/>\n";

  out += "<g stroke=\"#dddddd\" stroke-width=\"1\">\n";
  for (int v = 100; v < limit; v += 100) {
    const std::string at = std::to_string(v), end = std::to_string(limit);
    out += "<line x1=\"" + at + "\" y1=\"0\" x2=\"" + at + "\" y2=\"" + end + "\"/>\n";
    out += "<line x1=\"0\" y1=\"" + at + "\" x2=\"" + end + "\" y2=\"" + at + "\"/>\n";
  }
  out += "</g>\n";
  out += "<rect x=\"0\" y=\"0\" width=\"" + std::to_string(limit) + "\" height=\"" +
         std::to_string(limit) + "\" fill=\"none\" stroke=\"black\" stroke-width=\"2\"/>\n";
  out += "<g font-family=\"sans-serif\" font-size=\"14\" fill=\"#555555\">\n";
  for (int v = 0; v <= limit; v += 100) {
    const std::string at = std::to_string(v);
    out += "<text x=\"" + at + "\" y=\"-8\" text-anchor=\"middle\">" + at + "</text>\n";
    out += "<text x=\"-8\" y=\"" + num(v + 5) + "\" text-anchor=\"end\">" + at + "</text>\n";
  }
  out += "</g>\n";
  out += "<text x=\"0\" y=\"-40\" font-family=\"sans-serif\" font-size=\"20\">" +
         xml_name(d.base_bytes) + ": " + d.tally + "</text>\n";

  // A point (x, y) is drawn in the middle of its unit square, between the
  // labels that end before it and those that start after it.
  const auto mid = [](int v) { return num(v + 0.5); };

  out += "<g font-family=\"monospace\" text-anchor=\"middle\">\n";
  for (const shown_city& c : d.cities) {
    if (c.position == 0) continue;
    const rect& r = c.positions[static_cast<std::size_t>(c.position - 1)];
    out += "<rect class=\"label\" x=\"" + std::to_string(r.x1) + "\" y=\"" + std::to_string(r.y1) +
           "\" width=\"" + std::to_string(c.w) + "\" height=\"" + std::to_string(c.h) +
           "\" fill=\"#e6eefc\" stroke=\"#3366cc\" stroke-width=\"0.5\"/>\n";
    const double size = c.font_size;
    if (size <= 0) continue;
    // The baseline puts the middle of the em box, 0.26 em above it in
    // common fonts, at the middle of the label.
    out += "<text x=\"" + num(r.x1 + c.w / 2.0) + "\" y=\"" + num(r.y1 + c.h / 2.0 + 0.26 * size) +
           "\" font-size=\"" + num(size) + "\">" + xml_name(c.bytes, longest_shown_name) +
           "</text>\n";
  }
  out += "</g>\n";

  // Under the hide-unlabelled model a city without a label is left off the
  // map, point and all: it gets no dot, and a grey dashed ring marks where
  // it would be, since it blocks nothing. An unplaced label's city, whose
  // point blocks, is ringed in red.
  const bool left_off = d.model.hide_unlabelled;
  out += "<g fill=\"black\">\n";
  for (const shown_city& c : d.cities) {
    if (c.on_map && (c.position != 0 || !left_off))
      out += "<circle cx=\"" + mid(c.x) + "\" cy=\"" + mid(c.y) + "\" r=\"2.5\"/>\n";
  }
  out += "</g>\n";

  const std::string kind = left_off ? "left-off" : "unplaced";
  const std::string ring = left_off
                               ? "stroke=\"#999999\" stroke-width=\"1.5\" stroke-dasharray=\"3 2\""
                               : "stroke=\"red\" stroke-width=\"2\"";
  out +=
      "<g font-family=\"monospace\" fill=\"" + std::string(left_off ? "#777777" : "red") + "\">\n";
  for (const shown_city& c : d.cities) {
    if (c.position != 0 || !c.on_map) continue;
    out += "<circle class=\"" + kind + "\" cx=\"" + mid(c.x) + "\" cy=\"" + mid(c.y) +
           "\" r=\"7\" fill=\"none\" " + ring + "/>\n";
    const double size = c.font_size;
    // Near the right edge the name goes to the left of the ring.
    const bool leftwards = c.x > limit - 200;
    const double x = c.x + 0.5 + (leftwards ? -10 : 10);
    // A white backing keeps the name readable over the labels around it.
    const double w = 0.6 * size * static_cast<double>(drawn_length(c.bytes, longest));
    out += "<rect x=\"" + num((leftwards ? x - w : x) - 1) + "\" y=\"" +
           num(c.y + 0.5 - 0.6 * size) + "\" width=\"" + num(w + 2) + "\" height=\"" +
           num(1.2 * size) + "\" fill=\"white\" fill-opacity=\"0.8\"/>\n";
    out += "<text x=\"" + num(x) + "\" y=\"" + num(c.y + 0.5 + 0.35 * size) + "\" font-size=\"" +
           num(size) + "\"" + (leftwards ? " text-anchor=\"end\"" : "") + ">" +
           xml_name(c.bytes, longest) + "</text>\n";
  }
  out += "</g>\n</svg>\n";
  return out;
}

std::string svg(const map& m, const std::vector<std::string>& names, const std::string& base) {
  return svg(describe(m, names, base));
}
