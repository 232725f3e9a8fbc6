// mapgeo export against the real libraries: GDAL's ogrinfo reads what it
// writes, PROJ takes each label's corner back to its place, names survive
// import, maps and export byte for byte, and a BASE that import did not
// write, or that changed since, is refused.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "map.h"
#include "mapgeo/export.h"
#include "mapgeo/projection.h"
#include "mapgeo_support.h"
#include "mapview/result_file.h"
#include "place_record.h"
#include "support.h"

namespace {

using namespace std::string_literals;

// Names that no one word keeps: spaces, a no-break space already in the
// name, CR, LF, 0x1A, a tab, and characters of two and three bytes.
const std::vector<place> named = {
    {"Sant Julià de Lòria", 1.5276, 42.4637, "9000"},
    {"'s-Hertogenbosch", 5.3042, 51.6978, "157000"},
    {"Zürich", 8.5417, 47.3769, "421000"},
    {"東京", 9.1, 48.2, "14000000"},
    {"Non\xC2\xA0"
     "breaking and \r\n\x1A\tall",
     2.35, 48.85, "0"},
};

// The values of the members "name" of a GeoJSON text, decoded.
std::vector<std::string> json_names(const std::string& text) {
  std::vector<std::string> names;
  const std::string key = "\"properties\": { \"name\": \"";
  for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at)) {
    at += key.size();
    std::string name;
    while (at < text.size() && text[at] != '"') {
      if (text[at] != '\\') {
        name += text[at++];
        continue;
      }
      const char e = text[at + 1];
      at += 2;
      if (e == 'u') {
        const unsigned code = static_cast<unsigned>(std::stoul(text.substr(at, 4), nullptr, 16));
        at += 4;
        EXPECT_LT(code, 0x80u) << "only ASCII is escaped";
        name += static_cast<char>(code);
      } else {
        name += e == 'n' ? '\n' : e == 'r' ? '\r' : e == 't' ? '\t' : e;
      }
    }
    names.push_back(name);
  }
  return names;
}

// Imports `places` into maps and places the labels with maps.
void imported_and_placed(const scratch& dir, const std::vector<place>& places) {
  write_file(dir.at("p.geojson"), geojson(places));
  const outcome o = mapgeo({"import", "p.geojson", "maps", "--weight", "pop"}, dir);
  ASSERT_EQ(0, o.status) << o.err;
  ASSERT_EQ(0, run_program(MAPS_EXE, {}, dir.path).status);
}

TEST(MapgeoExport, NamesComeBackByteForByte) {
  scratch dir;
  imported_and_placed(dir, named);
  for (const char* out : {"o.geojson", "o.gpkg", "o.csv"}) {
    SCOPED_TRACE(out);
    const outcome o = mapgeo({"export", "maps", out}, dir);
    ASSERT_EQ(0, o.status) << o.err;
    EXPECT_EQ("", o.err);
    EXPECT_EQ("mapgeo: 5 places, 5 labelled, into "s + out + ", their style into o.qml\n", o.out);
    if (!on_path("ogrinfo")) GTEST_SKIP() << "ogrinfo (Debian's gdal-bin) is missing";
    // GDAL reads what it wrote, names and all.
    const outcome info = run_program("ogrinfo", {"-ro", "-al", "-q", out}, dir.path);
    ASSERT_EQ(0, info.status) << info.err;
    for (const place& p : named) {
      const std::string shown = p.name.find('\n') == std::string::npos ? p.name
                                                                       : std::string(
                                                                             "Non\xC2\xA0"
                                                                             "breaking and");
      EXPECT_NE(std::string::npos, info.out.find(shown)) << p.name;
    }
  }
  // Byte for byte: the GeoJSON's names, and the GeoPackage's as GDAL reads
  // them, in the same order.
  const std::vector<std::string> in_json = json_names(read_file(dir.at("o.geojson")));
  ASSERT_EQ(named.size(), in_json.size());
  for (std::size_t k = 0; k < named.size(); ++k) EXPECT_EQ(named[k].name, in_json[k]);
  std::string err;
  layer_query q;
  places_read back;
  ASSERT_TRUE(read_places(dir.at("o.gpkg"), q, &back, &err)) << err;
  ASSERT_EQ(named.size(), back.features.size());
  for (std::size_t k = 0; k < named.size(); ++k) EXPECT_EQ(named[k].name, back.features[k].name);
  // A Polygon for each labelled city, with the fields the manual names.
  const std::string text = read_file(dir.at("o.geojson"));
  EXPECT_NE(std::string::npos, text.find("\"labelled\": true, \"position\": \"")) << text;
  EXPECT_NE(std::string::npos, text.find("\"type\": \"Polygon\""));
  if (on_path("ogrinfo")) {
    const outcome styles =
        run_program("ogrinfo", {"-ro", "-q", "o.gpkg", "layer_styles"}, dir.path);
    EXPECT_NE(std::string::npos, styles.out.find("styleQML (String) = <!DOCTYPE qgis"))
        << styles.out;
  }
}

TEST(MapgeoExport, UnlabelledPlacesArePointsWithNoPosition) {
  scratch dir;
  // Two places at one point: the second label may still fit; a third at
  // the same point with a label wider than the map never does.
  imported_and_placed(dir,
                      {{"A", 5, 50}, {"B", 5, 50}, {std::string(300, 'W'), 5, 50}, {"D", 6, 51}});
  ASSERT_EQ(0, mapgeo({"export", "maps", "o.geojson"}, dir).status);
  const std::string text = read_file(dir.at("o.geojson"));
  EXPECT_NE(std::string::npos,
            text.find("\"labelled\": false, \"position\": null, \"anchor\": null"))
      << text.substr(0, 2000);
  EXPECT_NE(std::string::npos, text.find("\"type\": \"Point\", \"coordinates\": [ 5.0, 50.0 ]"));
}

TEST(MapgeoExport, EachLabelComesBackToItsPlaceThroughPROJ) {
  scratch dir;
  std::vector<place> grid;
  for (int k = 0; k < 40; ++k) {
    // Appended: g++ 12 at -O3 takes "P" + std::string for a memcpy that
    // may overlap (-Wrestrict), a false alarm.
    std::string name = "P";
    name += std::to_string(k);
    grid.push_back({name, 3 + 0.2 * (k % 8), 50 + 0.3 * (k / 8)});
  }
  imported_and_placed(dir, grid);
  std::string text, err;
  place_record record;
  ASSERT_TRUE(read_whole_file(dir.at("maps.places"), &text, &err)) << err;
  ASSERT_TRUE(read_record(text, "maps.places", &record, &err)) << err;
  std::vector<std::string> names(grid.size());
  map m("maps", read_file(dir.at("maps.dat")));
  ASSERT_TRUE(m.ok());
  ASSERT_TRUE(read_result_file(dir.at("maps.out"), names, &m, &err)) << err;
  std::vector<labelled_feature> features;
  ASSERT_TRUE(labelled_features(record, m, layer_format::geojson, &features, &err)) << err;

  // The corner that touches the place, back through PROJ into map units,
  // lies within one unit of the place's own position there.
  transformation to_map;
  ASSERT_TRUE(to_map.make(lon_lat, record.map_crs, &err)) << err;
  int labelled = 0;
  for (std::size_t i = 0; i < features.size(); ++i) {
    const labelled_feature& f = features[i];
    if (!f.labelled) continue;
    ++labelled;
    // The ring runs (x1, y1), (x2, y1), (x2, y2), (x1, y2), edge_pieces
    // points an edge; position 1 touches at (x2, y2), 2 at (x2, y1), 3 at
    // (x1, y2), 4 at (x1, y1).
    const int corner[] = {2, 1, 3, 0};
    const auto k = static_cast<std::size_t>(corner[m.fred[i].position - 1] * edge_pieces);
    std::vector<double> x = {f.ring_x[k], grid[i].lon}, y = {f.ring_y[k], grid[i].lat};
    to_map.forward(&x, &y);
    for (std::size_t j = 0; j < 2; ++j) {
      x[j] = (x[j] - record.x0) / record.step;
      y[j] = (record.y0 - y[j]) / record.step;
    }
    EXPECT_LE(std::fabs(x[0] - x[1]), 1.0 + 1e-6) << grid[i].name;
    EXPECT_LE(std::fabs(y[0] - y[1]), 1.0 + 1e-6) << grid[i].name;
    // Densified: every point of the ring on the box's edge in map units.
    std::vector<double> rx = f.ring_x, ry = f.ring_y;
    to_map.forward(&rx, &ry);
    const rect r = position_rect(m.fred[i], m.fred[i].position);
    for (std::size_t p = 0; p < rx.size(); ++p) {
      const double u = (rx[p] - record.x0) / record.step, v = (record.y0 - ry[p]) / record.step;
      const bool on_edge = std::fabs(u - r.x1) < 1e-4 || std::fabs(u - r.x2) < 1e-4 ||
                           std::fabs(v - r.y1) < 1e-4 || std::fabs(v - r.y2) < 1e-4;
      EXPECT_TRUE(on_edge) << grid[i].name << " " << u << " " << v;
    }
  }
  EXPECT_GT(labelled, 30);
}

TEST(MapgeoExport, WorksAcrossTheAntimeridian) {
  scratch dir;
  imported_and_placed(dir, {{"Suva", 178.44, -18.14},
                            {"Apia", -171.77, -13.83},
                            {"Nukualofa", -175.2, -21.14},
                            {"Lautoka", 177.45, -17.61}});
  const outcome o = mapgeo({"export", "maps", "o.geojson"}, dir);
  ASSERT_EQ(0, o.status) << o.err;
  if (!on_path("ogrinfo")) GTEST_SKIP() << "ogrinfo (Debian's gdal-bin) is missing";
  const outcome info = run_program("ogrinfo", {"-ro", "-so", "-al", "o.geojson"}, dir.path);
  ASSERT_EQ(0, info.status) << info.err;
  EXPECT_NE(std::string::npos, info.out.find("Feature Count: 4")) << info.out;
}

TEST(MapgeoExport, RefusesABaseThatImportDidNotWriteOrThatChanged) {
  const struct {
    const char* file;   // changed after the import, or removed
    const char* bytes;  // its new bytes; nullptr to remove it
    const char* err;
  } cases[] = {
      {"maps.places", nullptr,
       "mapgeo: maps.places: No such file or directory; export takes a BASE that mapgeo import "
       "wrote"},
      {"maps.places", "mapgeo places 2\n", "mapgeo: maps.places:1: expected 'mapgeo places 1'"},
      {"maps.dat", "2\n1 1 8 12 A\n2 2 8 12 B\n",
       "mapgeo: maps.dat: not the file that mapgeo import wrote with maps.places"},
      {"maps.wts", "1\n2\n",
       "mapgeo: maps.wts: not the file that mapgeo import wrote with "
       "maps.places"},
      {"maps.out", "-1 -1\r\n",
       "mapgeo: maps.out:2: expected the label corner of city 2 of 2, found the end of the file"},
      {"maps.out", nullptr, "mapgeo: maps.out: No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.err);
    scratch dir;
    imported_and_placed(dir, {{"A", 5, 50, "3"}, {"B", 6, 51, "4"}});
    if (c.bytes == nullptr)
      std::remove(dir.at(c.file).c_str());
    else
      write_file(dir.at(c.file), c.bytes);
    const outcome o = mapgeo({"export", "maps", "o.geojson"}, dir);
    EXPECT_EQ(1, o.status);
    EXPECT_EQ(std::string(c.err) + "\n", o.err);
    EXPECT_FALSE(std::filesystem::exists(dir.at("o.geojson")));
    EXPECT_FALSE(std::filesystem::exists(dir.at("o.qml")));
  }
}

}  // namespace
