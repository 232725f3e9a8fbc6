// What the tests of mapgeo share: small layers of places, and running mapgeo.
#pragma once

#include <string>
#include <vector>

#include "support.h"

struct place {
  std::string name;
  double lon = 0, lat = 0;
  std::string weight = "1";  // the JSON value of "pop"
  std::string geometry{};    // the JSON geometry; empty for the point (lon, lat)
};

// A GeoJSON FeatureCollection of `places`, with the fields "name" and "pop".
std::string geojson(const std::vector<place>& places);

// Runs mapgeo with `args` in `dir`.
outcome mapgeo(const std::vector<std::string>& args, const scratch& dir);

// Whether `text` is one line that is `want`, or begins with what comes
// before a "..." that ends `want`.
bool one_line_like(const std::string& text, const std::string& want);
