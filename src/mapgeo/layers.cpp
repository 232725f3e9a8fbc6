/*
 * Reads the first layer of a vector file into plain structs and, the other way, turns labelled
 * features into the bytes of a file, with GDAL doing the formats. Reading checks file, layer,
 * fields and filter before it copies the features one by one. Writing builds the file under
 * /vsimem/, closes it, and only then copies its bytes out. Both begin with start_gdal(), which
 * also clears GDAL's last error, so that gdal_says() reports on the call at hand. Small owning
 * structs close or free GDAL's handles on each way out.
 */
#include "mapgeo/layers.h"

#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_string.h>
#include <cpl_vsi.h>
#include <gdal.h>
#include <ogr_api.h>
#include <ogr_srs_api.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <mutex>

#include "terminal_text.h"

namespace {

// GDAL's drivers registered once, its messages kept from standard error:
// each failure becomes one line of ours, with GDAL's last message in it.
void start_gdal() {
  // Drivers and error handler belong to the whole process, so one call serves every later one,
  // also when two threads arrive together.
  static std::once_flag once;
  std::call_once(once, [] {
    GDALAllRegister();
    CPLSetErrorHandler(CPLQuietErrorHandler);
  });
  // Runs on each call, not once: GDAL keeps its last error until it is reset, and an old message
  // would otherwise end up in a new failure's line.
  CPLErrorReset();
}

// GDAL's last message, after ": ", or nothing when it gave none.
std::string gdal_says() {
  const char* m = CPLGetLastErrorMsg();
  return m != nullptr && *m != '\0' ? std::string(": ") + terminal_name(m) : std::string();
}

// Built by appending: g++ 12 at -O3 takes "'" + std::string for a memcpy
// that may overlap (-Wrestrict), a false alarm.
std::string quoted(std::string_view s) {
  std::string text = "'";
  text += terminal_name(s);
  text += '\'';
  return text;
}

// An open dataset, closed when it goes.
struct dataset {
  GDALDatasetH h = nullptr;
  dataset() = default;
  explicit dataset(GDALDatasetH d) : h(d) {}
  dataset(const dataset&) = delete;
  dataset& operator=(const dataset&) = delete;
  ~dataset() {
    if (h != nullptr) GDALClose(h);
  }
  // Closes it now; false when closing failed (a write not flushed).
  bool close() {
    // A dataset that was never opened, or is closed already, counts as closed well.
    if (h == nullptr) return true;
    // Cleared first so that the error type read after GDALClose() comes from the closing alone.
    // Debug messages and warnings rank below CE_Failure and pass. Setting h to null keeps the
    // destructor from closing a second time.
    CPLErrorReset();
    GDALClose(h);
    h = nullptr;
    return CPLGetLastErrorType() < CE_Failure;
  }
};

// Owns one feature; a null h is allowed, and is how read_places() sees the end of a layer. A
// geometry got with OGR_F_GetGeometryRef() belongs to the feature and goes with it.
struct feature_handle {
  OGRFeatureH h;
  explicit feature_handle(OGRFeatureH f) : h(f) {}
  feature_handle(const feature_handle&) = delete;
  feature_handle& operator=(const feature_handle&) = delete;
  ~feature_handle() {
    if (h != nullptr) OGR_F_Destroy(h);
  }
};

// Starts as an empty reference system that the user fills in afterwards.
struct srs_handle {
  OGRSpatialReferenceH h = OSRNewSpatialReference(nullptr);
  srs_handle() = default;
  srs_handle(const srs_handle&) = delete;
  srs_handle& operator=(const srs_handle&) = delete;
  ~srs_handle() { OSRDestroySpatialReference(h); }
};

// `options` is a list ended by nullptr, or nullptr for none. Verbose errors are not asked for, so
// a file that no driver recognises can give null without a message, and gdal_says() is then empty.
GDALDatasetH open_vector(const std::string& path, const char* const* options) {
  return GDALOpenEx(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, options, nullptr);
}

// The columns a CSV's point is read from, by preference.
constexpr std::pair<const char*, const char*> point_columns[] = {
    {"longitude", "latitude"}, {"lon", "lat"}, {"lng", "lat"}, {"x", "y"}};

// The first pair of point_columns that the CSV open in `ds` has, each
// column once (in any case): the CSV driver finds a point only in the
// columns it is told of, and GDAL 3.6 fails on columns it could take two
// ways. False when it has none.
bool csv_point(GDALDatasetH ds, std::string* x, std::string* y) {
  if (GDALDatasetGetLayerCount(ds) < 1) return false;
  OGRFeatureDefnH defn = OGR_L_GetLayerDefn(GDALDatasetGetLayer(ds, 0));
  // True when exactly one column has this name in any case: with both "Lon" and "LON", n is 2 and
  // the pair is passed over. *found is written even when the result is false, so x and y count
  // only once csv_point() returns true.
  const auto only = [&](const char* name, std::string* found) {
    int n = 0;
    for (int k = 0; k < OGR_FD_GetFieldCount(defn); ++k) {
      const char* field = OGR_Fld_GetNameRef(OGR_FD_GetFieldDefn(defn, k));
      if (EQUAL(field, name)) {
        *found = field;
        ++n;
      }
    }
    return n == 1;
  };
  // The order decides: a CSV with lon, lat, x and y is read by lon and lat. Both names must come
  // from the same pair, so longitude beside lat makes no point.
  for (const auto& [lon, lat] : point_columns)
    if (only(lon, x) && only(lat, y)) return true;
  return false;
}

std::string field_names(OGRFeatureDefnH defn) {
  std::string names;
  const int n = OGR_FD_GetFieldCount(defn);
  for (int k = 0; k < n; ++k)
    names += (k > 0 ? ", " : "") + quoted(OGR_Fld_GetNameRef(OGR_FD_GetFieldDefn(defn, k)));
  return n == 0 ? "none" : names;
}

}  // namespace

// The checks run from the file inwards, so *err names the outermost reason. *out is left alone
// until they have passed; when reading itself fails later, it holds the features read up to then.
bool read_places(const std::string& path, const layer_query& q, places_read* out,
                 std::string* err) {
  start_gdal();
  const std::string shown = terminal_name(path);
  const auto fail = [&](const std::string& why) {
    *err = shown + ": " + why;
    return false;
  };
  VSIStatBufL st;
  // Asked through GDAL's file layer so that /vsimem/ files are found as well, and before opening,
  // so that a missing file gets a plain message.
  if (VSIStatExL(path.c_str(), &st, VSI_STAT_EXISTS_FLAG) != 0)
    return fail("No such file or directory");
  dataset ds(open_vector(path, nullptr));
  std::string x, y;
  // The first opening of a CSV serves to learn its column names; when a pair is found, the file is
  // opened again with these as its point. Any other dataset goes on as first opened.
  if (ds.h != nullptr &&
      std::string_view(GDALGetDriverShortName(GDALGetDatasetDriver(ds.h))) == "CSV" &&
      csv_point(ds.h, &x, &y)) {
    // Needed before ds.h is given the new handle, as a plain assignment would leak the old one.
    ds.close();
    // KEEP_GEOM_COLUMNS=NO takes the two coordinate columns out of the attribute fields, so they
    // cannot serve as name or weight and are not listed among the fields in an error.
    const std::string options[] = {"X_POSSIBLE_NAMES=" + x, "Y_POSSIBLE_NAMES=" + y,
                                   "KEEP_GEOM_COLUMNS=NO"};
    // Points into the strings of `options`, which have to live until the file is open.
    const char* const given[] = {options[0].c_str(), options[1].c_str(), options[2].c_str(),
                                 nullptr};
    ds.h = open_vector(path, given);
  }
  if (ds.h == nullptr) return fail("GDAL cannot open it as vector data" + gdal_says());
  if (GDALDatasetGetLayerCount(ds.h) < 1) return fail("it holds no layer");
  OGRLayerH layer = GDALDatasetGetLayer(ds.h, 0);
  // Flattening drops Z and M, so a layer of 3D points passes as points.
  const OGRwkbGeometryType type = wkbFlatten(OGR_L_GetGeomType(layer));
  if (type == wkbNone)
    return fail(
        "the layer has no geometry (a CSV needs one column each of longitude and latitude, lon "
        "and lat, lng and lat, or x and y)");
  // A layer of unknown type may still hold points, so it passes here and each feature's own
  // geometry is looked at below.
  if (type != wkbPoint && type != wkbUnknown)
    return fail(std::string("the layer holds ") + OGRGeometryTypeToName(type) + ", not points");
  // TRUE makes GDAL count even where that means a scan. The filter is not set yet, so this is
  // about the layer itself; a filter that lets nothing through gives success with no features.
  if (OGR_L_GetFeatureCount(layer, TRUE) == 0) return fail("the layer is empty");

  OGRFeatureDefnH defn = OGR_L_GetLayerDefn(layer);
  const int name_at = OGR_FD_GetFieldIndex(defn, q.name_field.c_str());
  if (name_at < 0)
    return fail("no name field " + quoted(q.name_field) + "; its fields: " + field_names(defn));
  int weight_at = -1;
  if (!q.weight_field.empty()) {
    weight_at = OGR_FD_GetFieldIndex(defn, q.weight_field.c_str());
    if (weight_at < 0)
      return fail("no weight field " + quoted(q.weight_field) +
                  "; its fields: " + field_names(defn));
  }
  if (!q.where.empty()) {
    CPLErrorReset();
    if (OGR_L_SetAttributeFilter(layer, q.where.c_str()) != OGRERR_NONE)
      return fail("the filter " + quoted(q.where) + " does not read" + gdal_says());
  }

  out->crs.clear();
  if (OGRSpatialReferenceH srs = OGR_L_GetSpatialRef(layer)) {
    const char* const wkt_options[] = {"FORMAT=WKT2_2019", "MULTILINE=NO", nullptr};
    char* wkt = nullptr;
    if (OSRExportToWktEx(srs, &wkt, wkt_options) == OGRERR_NONE && wkt != nullptr) out->crs = wkt;
    // Freed whether or not the export worked; CPLFree() takes null.
    CPLFree(wkt);
  }
  out->features.clear();
  OGR_L_ResetReading(layer);
  // GDAL returns a null feature both at the end and on a read error. Only the error state tells
  // them apart after the loop, so it has to start clear.
  CPLErrorReset();
  while (true) {
    feature_handle f(OGR_L_GetNextFeature(layer));
    if (f.h == nullptr) break;
    feature p;
    p.fid = OGR_F_GetFID(f.h);
    OGRGeometryH g = OGR_F_GetGeometryRef(f.h);
    // A feature without a usable point is kept too, with x and y left at 0: look at `geometry`
    // before the coordinates. A multipoint counts as `other`, even with a single point in it.
    if (g == nullptr || OGR_G_IsEmpty(g)) {
      p.geometry = feature::shape::none;
    } else if (wkbFlatten(OGR_G_GetGeometryType(g)) == wkbPoint) {
      p.geometry = feature::shape::point;
      p.x = OGR_G_GetX(g, 0);
      p.y = OGR_G_GetY(g, 0);
    } else {
      p.geometry = feature::shape::other;
    }
    // A field never set and one set to null are treated alike, as no name.
    p.has_name = OGR_F_IsFieldSetAndNotNull(f.h, name_at) != 0;
    if (p.has_name) p.name = OGR_F_GetFieldAsString(f.h, name_at);
    if (weight_at >= 0) {
      p.has_weight = OGR_F_IsFieldSetAndNotNull(f.h, weight_at) != 0;
      // Kept as text, so judging whether it is a number in range is left to the caller.
      if (p.has_weight) p.weight = OGR_F_GetFieldAsString(f.h, weight_at);
    }
    out->features.push_back(std::move(p));
  }
  // A filter GDAL takes can still fail on the first feature it tests.
  if (CPLGetLastErrorType() >= CE_Failure) return fail("reading failed" + gdal_says());
  return true;
}

namespace {

// A directory of its own in GDAL's memory, for the files of one write.
std::string memory_dir() {
  // Process id and a counter make the name, as in /vsimem/mapgeo-4711-0 and then
  // /vsimem/mapgeo-4711-1. The counter is atomic, so two threads writing at once get different
  // directories.
  static std::atomic<int> serial{0};
  return "/vsimem/mapgeo-" + std::to_string(getpid()) + "-" + std::to_string(serial++);
}

// Stores an empty value as null. `field` has to be a field of the feature's layer, since the index
// is used unchecked.
bool set_string(OGRFeatureH f, const char* field, const std::string& value) {
  const int at = OGR_F_GetFieldIndex(f, field);
  if (value.empty())
    OGR_F_SetFieldNull(f, at);
  else
    OGR_F_SetFieldString(f, at, value.c_str());
  return true;
}

// The layer takes a copy of the definition, so it is destroyed here whether or not the field was
// created. TRUE lets the driver settle for a nearby type when it lacks the exact one.
bool add_field(OGRLayerH layer, const char* name, OGRFieldType type,
               OGRFieldSubType sub = OFSTNone) {
  OGRFieldDefnH d = OGR_Fld_Create(name, type);
  OGR_Fld_SetSubType(d, sub);
  const bool ok = OGR_L_CreateField(layer, d, TRUE) == OGRERR_NONE;
  OGR_Fld_Destroy(d);
  return ok;
}

// The GeoPackage's layer_styles table, as QGIS reads it, with `qml` as the
// default style of the layer "labels".
bool add_style_table(GDALDatasetH ds, const std::string& qml) {
  // wkbNone makes this a plain attribute table, without a geometry column.
  OGRLayerH styles = GDALDatasetCreateLayer(ds, "layer_styles", nullptr, wkbNone, nullptr);
  if (styles == nullptr) return false;
  for (const char* name : {"f_table_catalog", "f_table_schema", "f_table_name", "f_geometry_column",
                           "styleName", "styleQML", "styleSLD", "description", "owner", "ui"})
    if (!add_field(styles, name, OFTString)) return false;
  if (!add_field(styles, "useAsDefault", OFTInteger, OFSTBoolean) ||
      !add_field(styles, "update_time", OFTDateTime))
    return false;
  feature_handle f(OGR_F_Create(OGR_L_GetLayerDefn(styles)));
  set_string(f.h, "f_table_catalog", "");
  set_string(f.h, "f_table_schema", "");
  // This and the geometry column must match the layer name "labels" and GEOMETRY_NAME=geom in
  // write_layer(); otherwise the style belongs to no layer.
  set_string(f.h, "f_table_name", "labels");
  set_string(f.h, "f_geometry_column", "geom");
  set_string(f.h, "styleName", "labels");
  set_string(f.h, "styleQML", qml);
  set_string(f.h, "description", "the labels where mapgeo placed them");
  OGR_F_SetFieldInteger(f.h, OGR_F_GetFieldIndex(f.h, "useAsDefault"), 1);
  return OGR_L_CreateFeature(styles, f.h) == OGRERR_NONE;
}

}  // namespace

// Nothing is reprojected by hand here: the coordinates must already be in the CRS the layer is
// given, which for GeoJSON means longitude and latitude. *bytes is assigned only at the very end,
// so a failure leaves it as it was.
bool write_layer(layer_format format, const std::string& crs,
                 const std::vector<labelled_feature>& features, const std::string& qml,
                 std::string* bytes, std::string* err) {
  start_gdal();
  const char* driver_name = format == layer_format::geojson ? "GeoJSON"
                            : format == layer_format::gpkg  ? "GPKG"
                                                            : "CSV";
  const char* extension = format == layer_format::geojson ? ".geojson"
                          : format == layer_format::gpkg  ? ".gpkg"
                                                          : ".csv";
  const auto fail = [&](const std::string& what) {
    *err = std::string("GDAL's ") + driver_name + " driver " + what + gdal_says();
    return false;
  };
  GDALDriverH driver = GDALGetDriverByName(driver_name);
  if (driver == nullptr) return fail("is missing");
  const std::string dir = memory_dir(), path = dir + "/labels" + extension;
  // Declared before `ds`, so destroyed after it: on every return the dataset is closed first and
  // then its directory is removed.
  struct cleanup {
    std::string dir;
    ~cleanup() { VSIRmdirRecursive(dir.c_str()); }
  } remove_after{dir};
  VSIMkdir(dir.c_str(), 0700);

  srs_handle srs;
  // Makes x the longitude in a geographic CRS, even where the definition puts latitude first, as
  // EPSG:4326 does.
  OSRSetAxisMappingStrategy(srs.h, OAMS_TRADITIONAL_GIS_ORDER);
  if (OSRSetFromUserInput(srs.h, format == layer_format::geojson ? "OGC:CRS84" : crs.c_str()) !=
      OGRERR_NONE)
    return fail("cannot read the CRS");

  // No size, no bands and an unknown pixel type are how GDAL is asked for a dataset of vectors
  // only.
  dataset ds(GDALCreate(driver, path.c_str(), 0, 0, 0, GDT_Unknown, nullptr));
  if (ds.h == nullptr) return fail("cannot create the file");
  const char* const geojson_options[] = {"RFC7946=YES", nullptr};
  const char* const csv_layer_options[] = {"GEOMETRY=AS_WKT", nullptr};
  const char* const gpkg_options[] = {"GEOMETRY_NAME=geom", nullptr};
  const char* const* options = format == layer_format::geojson ? geojson_options
                               : format == layer_format::gpkg  ? gpkg_options
                                                               : csv_layer_options;
  // The type stays unknown because one layer mixes polygons for labels with points for places.
  OGRLayerH layer =
      GDALDatasetCreateLayer(ds.h, "labels", srs.h, wkbUnknown, const_cast<char**>(options));
  if (layer == nullptr) return fail("cannot create the layer");
  if (!add_field(layer, "name", OFTString) || !add_field(layer, "weight", OFTInteger64) ||
      !add_field(layer, "labelled", OFTInteger, OFSTBoolean) ||
      !add_field(layer, "position", OFTString) || !add_field(layer, "anchor", OFTString) ||
      !add_field(layer, "place_x", OFTReal) || !add_field(layer, "place_y", OFTReal) ||
      !add_field(layer, "label_x", OFTReal) || !add_field(layer, "label_y", OFTReal) ||
      !add_field(layer, "text_size", OFTReal))
    return fail("cannot create the fields");
  // One transaction for all, which a GeoPackage otherwise makes a feature.
  const bool in_transaction = GDALDatasetStartTransaction(ds.h, FALSE) == OGRERR_NONE;
  OGRFeatureDefnH defn = OGR_L_GetLayerDefn(layer);
  for (const labelled_feature& l : features) {
    feature_handle f(OGR_F_Create(defn));
    set_string(f.h, "name", l.name);
    const int weight = OGR_F_GetFieldIndex(f.h, "weight");
    // 0 is a weight and is written; only a negative one becomes null.
    if (l.weight < 0)
      OGR_F_SetFieldNull(f.h, weight);
    else
      OGR_F_SetFieldInteger64(f.h, weight, l.weight);
    OGR_F_SetFieldInteger(f.h, OGR_F_GetFieldIndex(f.h, "labelled"), l.labelled ? 1 : 0);
    set_string(f.h, "position", l.position);
    set_string(f.h, "anchor", l.anchor);
    OGR_F_SetFieldDouble(f.h, OGR_F_GetFieldIndex(f.h, "place_x"), l.x);
    OGR_F_SetFieldDouble(f.h, OGR_F_GetFieldIndex(f.h, "place_y"), l.y);
    // An unlabelled place gets nulls, so that the default zeros are not taken for a position or a
    // size.
    for (const auto& [field, value] :
         {std::pair{"label_x", l.label_x}, {"label_y", l.label_y}, {"text_size", l.text_size}}) {
      if (l.labelled)
        OGR_F_SetFieldDouble(f.h, OGR_F_GetFieldIndex(f.h, field), value);
      else
        OGR_F_SetFieldNull(f.h, OGR_F_GetFieldIndex(f.h, field));
    }
    OGRGeometryH g;
    // The ring alone chooses the geometry, not `labelled`. ring_x and ring_y must be equally long
    // and repeat the first point at the end, since the points are added as they stand.
    if (l.ring_x.empty()) {
      g = OGR_G_CreateGeometry(wkbPoint);
      OGR_G_SetPoint_2D(g, 0, l.x, l.y);
    } else {
      OGRGeometryH ring = OGR_G_CreateGeometry(wkbLinearRing);
      for (std::size_t k = 0; k < l.ring_x.size(); ++k)
        OGR_G_AddPoint_2D(ring, l.ring_x[k], l.ring_y[k]);
      g = OGR_G_CreateGeometry(wkbPolygon);
      OGR_G_AddGeometryDirectly(g, ring);
    }
    // The "Directly" calls hand over ownership, the ring to the polygon and the geometry to the
    // feature, so neither is destroyed here.
    OGR_F_SetGeometryDirectly(f.h, g);
    if (OGR_L_CreateFeature(layer, f.h) != OGRERR_NONE) return fail("cannot write a feature");
  }
  // A driver that refused the transaction has nothing to commit.
  if (in_transaction && GDALDatasetCommitTransaction(ds.h) != OGRERR_NONE)
    return fail("cannot write the features");
  if (format == layer_format::gpkg && !add_style_table(ds.h, qml))
    return fail("cannot write the layer_styles table");
  // Closed by hand, before the buffer is read: drivers write the end of a file when closing, such
  // as GeoJSON's last brackets, and a failure there must be seen.
  if (!ds.close()) return fail("cannot finish the file");

  vsi_l_offset length = 0;
  // FALSE leaves the buffer with the memory file, so it has to be copied before `remove_after`
  // deletes that file.
  const GByte* data = VSIGetMemFileBuffer(path.c_str(), &length, FALSE);
  if (data == nullptr) return fail("wrote nothing");
  bytes->assign(reinterpret_cast<const char*>(data), static_cast<std::size_t>(length));
  return true;
}

// Replaces a file of that name. A failure to open is not reported. The path has to begin with
// /vsimem/, as GDAL would write any other path to disk.
void put_memory_file(const std::string& path, std::string_view bytes) {
  start_gdal();
  if (VSILFILE* f = VSIFOpenL(path.c_str(), "wb")) {
    VSIFWriteL(bytes.data(), 1, bytes.size(), f);
    VSIFCloseL(f);
  }
}

void remove_memory_file(const std::string& path) { VSIUnlink(path.c_str()); }
