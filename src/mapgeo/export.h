// mapgeo export: the labels that a labelling program placed for a BASE that
// import wrote, back in geographic coordinates, as a layer a GIS opens.
#pragma once

#include <string>
#include <vector>

#include "mapgeo/layers.h"
#include "place_record.h"

// Each edge of a label's box is cut into this many pieces before the inverse
// projection, so that the box keeps its shape in longitude and latitude.
inline constexpr int edge_pieces = 16;

// The format that the extension of `path` names: .geojson or .json,
// .gpkg, .csv (in any case). False for any other.
bool format_of(const std::string& path, layer_format* format);

// The features of the labelled layer for `record`, its map `m` (read from
// BASE.dat, with the labels of BASE.out put in) in the CRS of `format`:
// longitude and latitude for GeoJSON and CSV, the layer's CRS for a
// GeoPackage. False, with *err, when PROJ cannot transform.
class map;
bool labelled_features(const place_record& record, const map& m, layer_format format,
                       std::vector<labelled_feature>* out, std::string* err);

// Reads BASE.places, checks that BASE.dat and BASE.wts are those it
// records, reads BASE.out, and replaces `out` (in `format`) and the style
// beside it, OUT with the extension .qml, through the replacement code, after
// checking that both can be. *summary gets one line, without the program's
// name. On failure *err is one line and nothing is written.
bool export_labels(const std::string& base, const std::string& out, layer_format format,
                   std::string* summary, std::string* err);

// The path of the style beside `out`: its extension replaced by .qml.
std::string style_path(const std::string& out);
