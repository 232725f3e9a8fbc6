// mapgeo import: a layer of places becomes a map for the labelling
// programs. Selection comes first (the attribute filter, the extent, the
// heaviest places), then the projection, the fitting of the selected
// places onto the map and the labels' sizes.
#pragma once

#include <string>
#include <vector>

#include "mapgeo/fonts.h"
#include "mapgeo/layers.h"
#include "place_record.h"

// The margin left on each side of the map around the selected places' extent,
// in map units.
inline constexpr int map_margin = 50;
// The text's height in map units when neither --char nor --size gives it.
inline constexpr double default_size = 10;
// The most places a maps.dat holds.
inline constexpr int most_places = 32767;

struct import_options {
  layer_query query;
  int top = 0;      // keep the `top` heaviest places; 0 for all
  std::string crs;  // the map's CRS as given; empty for the default
  bool clipped = false;
  double west = 0, south = 0, east = 0, north = 0;  // the extent, in degrees
  // --char W H: fixed character sizes, in map units; otherwise the names are
  // set in `font` (and `fallback`) at `size` map units.
  bool fixed = false;
  double char_width = 0, char_height = 0;
  std::string font = default_font, fallback = fallback_font;
  double size = default_size;
};

// What import writes and says.
struct import_result {
  std::string dat;  // BASE.dat
  std::string wts;  // BASE.wts; empty without weights
  place_record record;
  std::vector<std::string> reports;  // one line each, without the program's name
  std::string summary;               // one line, without the program's name
};

// The map of the places `read` from `places` (as messages name it) under
// `o`. Fails, with *err one line, on a weight that is not a number from 0 to
// 10^9, an unknown CRS, a font that cannot be read, or no place left.
bool plan_import(const std::string& places, const places_read& read, const import_options& o,
                 import_result* out, std::string* err);

// Reads `places`, plans the import and writes BASE.dat, BASE.wts (with
// weights) and BASE.places through the replacement code, after checking
// that all three can be replaced; on failure nothing is written.
bool import_places(const std::string& places, const std::string& base, const import_options& o,
                   import_result* out, std::string* err);
