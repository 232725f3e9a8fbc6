#include "mapgeo/import.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <numeric>

#include "atomic_file.h"
#include "map.h"
#include "mapgeo/one_word.h"
#include "mapgeo/projection.h"
#include "terminal_text.h"
#include "utf8.h"

namespace {

constexpr int64_t heaviest = 1000000000;

// "1 place", "2 places".
std::string places_counted(std::size_t n) {
  return std::to_string(n) + (n == 1 ? " place" : " places");
}

// A weight as GDAL gives it in text: a number from 0 to 10^9, rounded to
// the nearest whole one.
bool read_weight(const std::string& text, int64_t* weight) {
  double v = 0;
  const char* const end = text.data() + text.size();
  const auto r = std::from_chars(text.data(), end, v);
  if (text.empty() || r.ec != std::errc() || r.ptr != end || !std::isfinite(v) || v < 0 ||
      v > static_cast<double>(heaviest))
    return false;
  *weight = std::llround(v);
  return true;
}

// Whether (lon, lat) lies in the box; a box whose west is east of its east
// crosses the antimeridian.
bool in_extent(const import_options& o, double lon, double lat) {
  if (lat < o.south || lat > o.north) return false;
  return o.west <= o.east ? lon >= o.west && lon <= o.east : lon >= o.west || lon <= o.east;
}

// The middle of the longitudes `lon`, on the shortest arc that holds them
// all: the arc opposite the widest gap between two of them, so that places
// on both sides of the antimeridian are centred there.
double middle_longitude(std::vector<double> lon) {
  std::sort(lon.begin(), lon.end());
  double gap = lon.front() + 360 - lon.back(), start = lon.front();
  for (std::size_t k = 1; k < lon.size(); ++k) {
    if (lon[k] - lon[k - 1] > gap) {
      gap = lon[k] - lon[k - 1];
      start = lon[k];
    }
  }
  const double middle = std::remainder(start + (360 - gap) / 2, 360);
  return middle == 180 ? -180 : middle;
}

// The smallest whole number at least `v`, allowing for the rounding of a
// product that should be whole.
int at_least(double v) { return std::max(1, static_cast<int>(std::ceil(v - 1e-9))); }

int16_t to16(int v) { return static_cast<int16_t>(std::clamp(v, 0, int{INT16_MAX})); }

}  // namespace

bool plan_import(const std::string& places, const places_read& read, const import_options& o,
                 import_result* out, std::string* err) {
  *out = {};
  const std::string shown = terminal_name(places);
  const bool weighted = !o.query.weight_field.empty();
  std::size_t no_geometry = 0, not_point = 0, no_name = 0;
  std::vector<const feature*> kept;
  for (const feature& f : read.features) {
    if (f.geometry == feature::shape::none)
      ++no_geometry;
    else if (f.geometry == feature::shape::other)
      ++not_point;
    else if (!f.has_name || f.name.empty())
      ++no_name;
    else
      kept.push_back(&f);
  }
  // "dropped N places WHAT", WHAT as one place or as several.
  const auto report = [&](std::size_t n, const std::string& one, const std::string& several) {
    if (n > 0)
      out->reports.push_back("dropped " + places_counted(n) + " " + (n == 1 ? one : several));
  };
  report(no_geometry, "without a geometry", "without a geometry");
  report(not_point, "that is not a point", "that are not points");
  report(no_name, "without a name", "without a name");

  // Where each place lies in longitude and latitude, for the extent and the
  // default projection.
  const std::string layer_crs = read.crs.empty() ? std::string(lon_lat) : read.crs;
  transformation to_degrees;
  if (!to_degrees.make(layer_crs, lon_lat, err)) return false;
  std::vector<double> lon(kept.size()), lat(kept.size());
  for (std::size_t k = 0; k < kept.size(); ++k) {
    lon[k] = kept[k]->x;
    lat[k] = kept[k]->y;
  }
  to_degrees.forward(&lon, &lat);
  std::size_t outside = 0, unprojected = 0;
  std::vector<std::size_t> chosen;
  for (std::size_t k = 0; k < kept.size(); ++k) {
    // Longitudes taken to [-180, 180]; a latitude past a pole is no place.
    lon[k] = std::remainder(lon[k], 360);
    if (!std::isfinite(lon[k]) || !(std::fabs(lat[k]) <= 90))
      ++unprojected;
    else if (o.clipped && !in_extent(o, lon[k], lat[k]))
      ++outside;
    else
      chosen.push_back(k);
  }
  report(outside, "outside the extent", "outside the extent");

  std::vector<int64_t> weight(kept.size(), -1);
  if (weighted) {
    for (std::size_t k : chosen) {
      const feature& f = *kept[k];
      if (!f.has_weight || !read_weight(f.weight, &weight[k])) {
        // Built by appending: g++ 12 at -O3 takes "'" + std::string for a
        // memcpy that may overlap (-Wrestrict), a false alarm.
        std::string found = "null";
        if (f.has_weight) {
          found = "'";
          found += terminal_name(f.weight, 64);
          found += '\'';
        }
        *err = shown + ": feature " + std::to_string(f.fid) + " (" + terminal_name(f.name, 64) +
               "): expected a weight from 0 to 1000000000 in '" +
               terminal_name(o.query.weight_field) + "', found " + found;
        return false;
      }
    }
  }
  // The heaviest first, in layer order among equals; then back to layer
  // order, which BASE.dat keeps.
  const auto keep_heaviest = [&](std::size_t n) {
    if (chosen.size() <= n) return std::size_t{0};
    if (weighted)
      std::stable_sort(chosen.begin(), chosen.end(),
                       [&](std::size_t a, std::size_t b) { return weight[a] > weight[b]; });
    const std::size_t dropped = chosen.size() - n;
    chosen.resize(n);
    std::sort(chosen.begin(), chosen.end());
    return dropped;
  };
  if (o.top > 0) {
    const std::size_t before = chosen.size();
    if (keep_heaviest(static_cast<std::size_t>(o.top)) > 0)
      out->reports.push_back("kept the " + std::to_string(o.top) + " heaviest of " +
                             places_counted(before) + " (--top)");
  }
  const char* beyond =
      weighted ? "beyond 32,767, the lightest" : "beyond 32,767, the last in the layer";
  report(keep_heaviest(most_places), beyond, beyond);
  if (chosen.empty()) {
    *err = shown + ": no place is left to map";
    return false;
  }

  // The map's CRS: as given, or centred on the chosen places.
  std::string crs_given = o.crs;
  double middle_lon = 0, middle_lat = 0;
  if (crs_given.empty()) {
    std::vector<double> chosen_lon;
    double low = 90, high = -90;
    for (std::size_t k : chosen) {
      chosen_lon.push_back(lon[k]);
      low = std::min(low, lat[k]);
      high = std::max(high, lat[k]);
    }
    middle_lon = middle_longitude(chosen_lon);
    middle_lat = (low + high) / 2;
    crs_given = azimuthal_crs(middle_lon, middle_lat);
  }
  place_record& r = out->record;
  if (!crs_wkt(crs_given, &r.map_crs, err)) return false;
  if (!crs_wkt(layer_crs, &r.layer_crs, err)) return false;
  transformation to_map;
  if (!to_map.make(layer_crs, r.map_crs, err)) return false;
  std::vector<double> x, y;
  for (std::size_t k : chosen) {
    x.push_back(kept[k]->x);
    y.push_back(kept[k]->y);
  }
  to_map.forward(&x, &y);
  std::vector<std::size_t> mapped;
  for (std::size_t j = 0; j < chosen.size(); ++j) {
    if (std::isfinite(x[j]))
      mapped.push_back(j);
    else
      ++unprojected;
  }
  report(unprojected, "that cannot be projected", "that cannot be projected");
  if (mapped.empty()) {
    *err = shown + ": no place is left to map";
    return false;
  }

  // The longer side of the places' extent spans the map less its margins;
  // the extent's middle is the map's. A place at (X, Y) stands in the unit
  // cell floor((X - x0) / step), floor((y0 - Y) / step).
  double min_x = HUGE_VAL, max_x = -HUGE_VAL, min_y = HUGE_VAL, max_y = -HUGE_VAL;
  for (std::size_t j : mapped) {
    min_x = std::min(min_x, x[j]);
    max_x = std::max(max_x, x[j]);
    min_y = std::min(min_y, y[j]);
    max_y = std::max(max_y, y[j]);
  }
  const double cells = limit - 2 * map_margin - 1;
  const double span = std::max(max_x - min_x, max_y - min_y);
  r.step = span > 0 ? span / cells : 1;
  r.x0 = (min_x + max_x) / 2 - r.step * limit / 2;
  r.y0 = (min_y + max_y) / 2 + r.step * limit / 2;

  name_measure measure;
  if (!o.fixed && !measure.open(o.font, o.fallback, err)) return false;
  r.text_size = o.fixed ? o.char_height : o.size;
  r.text_family = o.fixed ? "DejaVu Sans" : measure.family();
  const int height = at_least(o.fixed ? o.char_height : o.size);
  r.dat.present = true;
  std::string dat = std::to_string(mapped.size()) + "\n", wts;
  std::size_t fell_back = 0, coincide = 0;
  double label_width = 0, shaped_width = 0;
  std::vector<std::pair<int, int>> points;
  for (std::size_t j : mapped) {
    const feature& f = *kept[chosen[j]];
    const int px = static_cast<int>(std::floor((x[j] - r.x0) / r.step));
    const int py = static_cast<int>(std::floor((r.y0 - y[j]) / r.step));
    points.emplace_back(px, py);
    const std::string word = one_word(f.name);
    const double slots = static_cast<double>(word.size() + 1);
    double wanted;
    if (o.fixed) {
      wanted = static_cast<double>(utf8_characters(word) + 1) * o.char_width;
    } else {
      bool other = false;
      wanted = measure.width(f.name, &other) * o.size;
      fell_back += other;
    }
    const int width = at_least(wanted / slots);
    label_width += slots * width;
    shaped_width += wanted;
    dat += std::to_string(px) + " " + std::to_string(py) + " " + std::to_string(to16(width)) + " " +
           std::to_string(to16(height)) + " " + word + "\n";
    const int64_t w = weight[chosen[j]];
    if (weighted) wts += std::to_string(w) + "\n";
    r.places.push_back({f.x, f.y, w, f.name});
  }
  std::vector<std::pair<int, int>> sorted = points;
  std::sort(sorted.begin(), sorted.end());
  for (std::size_t k = 1; k < sorted.size(); ++k) coincide += sorted[k] == sorted[k - 1];
  if (coincide > 0)
    out->reports.push_back(places_counted(coincide) + (coincide == 1 ? " lands" : " land") +
                           " on the point of another");
  if (fell_back > 0)
    out->reports.push_back(std::to_string(fell_back) + (fell_back == 1 ? " name" : " names") +
                           " measured in the fallback font, as the font lacks a character");
  out->dat = dat;
  out->wts = wts;
  r.dat = print_of(out->dat);
  if (weighted) r.wts = print_of(out->wts);

  char unit[160];
  if (o.crs.empty())
    std::snprintf(unit, sizeof unit,
                  "the Lambert azimuthal equal-area projection centred on longitude %.2f, latitude "
                  "%.2f; a map "
                  "unit is %.4g m",
                  middle_lon, middle_lat, r.step);
  else
    std::snprintf(unit, sizeof unit, "%s; a map unit is %.4g of its units",
                  terminal_name(o.crs, 60).c_str(), r.step);
  char wider[64];
  std::snprintf(wider, sizeof wider, "%.1f%%",
                shaped_width > 0 ? 100 * (label_width / shaped_width - 1) : 0.0);
  out->summary = std::to_string(mapped.size()) + " of " + places_counted(read.features.size()) +
                 " mapped, in " + unit + "; the labels are " + wider +
                 " wider than their names as set";
  return true;
}

bool import_places(const std::string& places, const std::string& base, const import_options& o,
                   import_result* out, std::string* err) {
  places_read read;
  if (!read_places(places, o.query, &read, err)) return false;
  if (!plan_import(places, read, o, out, err)) return false;
  const std::string dat = base + ".dat", wts = base + ".wts", record = base + ".places";
  const bool weighted = !o.query.weight_field.empty();
  if (!can_replace(dat, err) || (weighted && !can_replace(wts, err)) || !can_replace(record, err))
    return false;
  // The record last: a BASE whose record is older than its BASE.dat is
  // refused by export, never taken for a match.
  return replace_file(dat, out->dat, err) && (!weighted || replace_file(wts, out->wts, err)) &&
         replace_file(record, record_text(out->record), err);
}
