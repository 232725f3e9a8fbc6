// GDAL behind one face: reading a layer of places from any vector format GDAL
// reads, and writing the labelled layer into the bytes of a GeoJSON,
// GeoPackage or CSV file. Nothing else of mapgeo includes a GDAL header.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One feature of the layer, as read.
struct feature {
  int64_t fid = 0;
  enum class shape { point, none, other } geometry = shape::none;
  double x = 0, y = 0;  // the point, in the layer's CRS
  bool has_name = false;
  std::string name;
  bool has_weight = false;  // the weight field is set and not null
  std::string weight;       // as GDAL gives it in text
};

// What to read of the layer: the fields by their names (no weight field:
// empty), and an attribute filter in OGR's SQL, empty for none.
struct layer_query {
  std::string name_field = "name";
  std::string weight_field;
  std::string where;
};

struct places_read {
  std::string crs;  // WKT of the layer's CRS, empty when it has none
  std::vector<feature> features;
};

// Reads the first layer of `path` (a path, or a /vsimem/ file), the
// features that pass `q.where` in their order. A CSV is opened with its
// columns longitude/latitude, lon/lat, lng/lat or x/y as the point. Fails,
// with *err "PATH: reason" (without the program's name), when GDAL cannot
// open it as vector data, the layer is empty or not of points, a field is
// missing, or the filter does not parse.
bool read_places(const std::string& path, const layer_query& q, places_read* out, std::string* err);

// A feature of the labelled layer.
struct labelled_feature {
  std::string name;
  int64_t weight = -1;  // -1: null
  bool labelled = false;
  std::string position;  // empty: null
  std::string anchor;    // empty: null
  // A closed ring for a label, empty for the point (x, y) of a place.
  std::vector<double> ring_x, ring_y;
  double x = 0, y = 0;              // the place
  double label_x = 0, label_y = 0;  // the middle of the label, when labelled
  double text_size = 0;             // the text's height, in metres
};

enum class layer_format { geojson, gpkg, csv };

// The bytes of a file of `format` holding one layer "labels" of `features`,
// in the CRS `crs` (WKT; the GeoJSON is RFC 7946, longitude and latitude,
// whatever it says). A GeoPackage also gets `qml` as its layer's default
// style in its layer_styles table. On failure fills *err with the reason.
bool write_layer(layer_format format, const std::string& crs,
                 const std::vector<labelled_feature>& features, const std::string& qml,
                 std::string* bytes, std::string* err);

// Puts `bytes` into GDAL's in-memory file system as `path` (/vsimem/...),
// or removes the file with remove_memory_file(). For reading bytes that are
// no file on disk, as the fuzz target does.
void put_memory_file(const std::string& path, std::string_view bytes);
void remove_memory_file(const std::string& path);
