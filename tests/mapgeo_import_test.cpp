// mapgeo import run as a user runs it, on layers GDAL's own tools make:
// every format gives the same map, the selection and the reports are what
// the manual says, and every error is one line with nothing written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "map.h"
#include "mapgeo_support.h"
#include "support.h"

namespace {

using namespace std::string_literals;

// Runs mapgeo's import as a command on small layers and judges it by exit status, by what it
// prints on each stream, and by the files it leaves under BASE. A test writes a layer into a
// scratch directory of its own, calls mapgeo there, then reads the .dat back through map or
// dat_lines and the .wts as raw text. Cities are found by index, since the output keeps the
// layer's order. This shared list therefore has a fixed order and fixed weights: tests expect Sant
// Julià at 0, Zürich at 2 and the weights literally.
const std::vector<place> four = {
    {"Sant Julià de Lòria", 1.5276, 42.4637, "9000"},
    {"'s-Hertogenbosch", 5.3042, 51.6978, "157000"},
    {"Zürich", 8.5417, 47.3769, "421000"},
    {"Amsterdam", 4.8897, 52.3740, "905000"},
};

// The lines of BASE.dat.
std::vector<std::string> dat_lines(const scratch& dir, const std::string& base) {
  // Entry 0 is the count line, so place k stands at entry k + 1. Text after the last newline is
  // not returned, so a final line without its newline would go missing here.
  std::vector<std::string> lines;
  std::string line;
  for (char c : read_file(dir.at(base + ".dat"))) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  return lines;
}

// GeoJSON serves as the source for the GeoPackage and the shapefile, while the CSV is built by
// hand from the same places. All of them must give the same bytes in b.dat.
TEST(MapgeoImport, ReadsEveryFormatAlike) {
  scratch dir;
  write_file(dir.at("p.geojson"), geojson(four));
  // Latitude comes before longitude here, the reverse of GeoJSON's order, so the import has to go
  // by the column names. std::to_string writes six decimals, enough for the four used in the list:
  // 1.5276 becomes 1.527600. Names are quoted but not escaped, so none may hold a double quote.
  std::string csv = "name,lat,lon,pop\n";
  for (const place& p : four)
    csv += "\"" + p.name + "\"," + std::to_string(p.lat) + "," + std::to_string(p.lon) + "," +
           p.weight + "\n";
  write_file(dir.at("p.csv"), csv);
  std::vector<std::string> layers = {"p.geojson", "p.csv"};
  if (on_path("ogr2ogr")) {
    for (const char* made : {"p.gpkg", "p.shp"}) {
      const outcome o = run_program("ogr2ogr", {made, "p.geojson"}, dir.path);
      ASSERT_EQ(0, o.status) << o.err;
      layers.push_back(made);
    }
  }
  std::string first;
  for (const std::string& layer : layers) {
    SCOPED_TRACE(layer);
    // Each layer is imported to the same base, so every run after the first also has to replace
    // the files already there.
    const outcome o = mapgeo({"import", layer, "b", "--weight", "pop"}, dir);
    ASSERT_EQ(0, o.status) << o.err;
    EXPECT_EQ("", o.err);
    EXPECT_EQ(0u, o.out.find("mapgeo: 4 of 4 places mapped, in the Lambert azimuthal")) << o.out;
    const std::string dat = read_file(dir.at("b.dat"));
    // The first layer's map becomes the reference for the later ones; on that first pass the
    // comparison below is with itself.
    if (first.empty()) first = dat;
    EXPECT_EQ(first, dat);
    EXPECT_EQ("9000\n157000\n421000\n905000\n", read_file(dir.at("b.wts")));
  }
  // Skipping last means the GeoJSON and the CSV have already been compared, and a failure among
  // them still counts as a failure.
  if (layers.size() < 4) GTEST_SKIP() << "ogr2ogr (Debian's gdal-bin) is missing: no GPKG, SHP";
}

TEST(MapgeoImport, FitsThePlacesWithTheMarginAndKeepsNamesOneWordEach) {
  scratch dir;
  write_file(dir.at("p.geojson"), geojson(four));
  ASSERT_EQ(0, mapgeo({"import", "p.geojson", "maps"}, dir).status);
  const std::string dat = read_file(dir.at("maps.dat"));
  map m("maps", dat);
  ASSERT_TRUE(m.ok()) << m.error();
  ASSERT_EQ(4, m.num);
  // The bounds start at the opposite ends, so the first city replaces them.
  int low_x = limit, high_x = 0, low_y = limit, high_y = 0;
  for (const city& c : m.fred) {
    low_x = std::min<int>(low_x, c.x);
    high_x = std::max<int>(high_x, c.x);
    low_y = std::min<int>(low_y, c.y);
    high_y = std::max<int>(high_y, c.y);
  }
  // The longer side spans the map less its margins; the other is centred.
  EXPECT_EQ(50, low_y);
  // North to south is the longer side here: about ten degrees of latitude against seven of
  // longitude, which are shorter on the ground this far north. Hence y gets the exact bounds, 50 +
  // 949 = 999.
  EXPECT_EQ(949, high_y);
  // Centred means equal space left and right; the tolerance of 1 allows for positions being whole
  // units.
  EXPECT_NEAR(limit - 1 - high_x, low_x, 1);
  // Zürich is north of Sant Julià: y grows downwards.
  EXPECT_LT(m.fred[2].y, m.fred[0].y);
  // Spaces in the name become no-break spaces (C2 A0), so the text after the line's last plain
  // space is the whole name. The literal is split before "de" because d and e are hex digits and
  // would otherwise be read as part of the \xA0 escape.
  EXPECT_EQ(
      "Sant\xC2\xA0Juli\xC3\xA0\xC2\xA0"
      "de\xC2\xA0L\xC3\xB2ria",
      dat_lines(dir, "maps")[1].substr(dat_lines(dir, "maps")[1].rfind(' ') + 1));
}

// A label's width is a whole character width times its bytes + 1, though readers see characters,
// so names with multibyte characters need a narrower unit to come out near the size asked for.
TEST(MapgeoImport, CharSizesCoverTheCharactersAsNearAsWholeUnitsAllow) {
  scratch dir;
  write_file(dir.at("p.geojson"),
             geojson({{"Zürich", 8.54, 47.37}, {"東京", 139.69, 35.69}, {"Mill", 0, 51}}));
  ASSERT_EQ(0, mapgeo({"import", "p.geojson", "b", "--char", "8", "11.5"}, dir).status);
  const std::vector<std::string> lines = dat_lines(dir, "b");
  ASSERT_EQ(4u, lines.size());
  // (characters + 1) x 8 over (bytes + 1) slots, rounded up; the height up.
  const struct {
    int width;   // the character width maps.dat gets
    int slots;   // bytes + 1
    int needed;  // (characters + 1) x 8
  } want[] = {{7, 8, 56}, {4, 7, 24}, {8, 5, 40}};
  // For 東京, 2 characters in 6 bytes, 3 x 8 = 24 units over 7 slots is 3.4, rounded up to 4, so
  // divx is 28. One unit less per slot would give 21, below the 24 needed; the two inequalities
  // check just that. The height 11.5 becomes 12.
  for (std::size_t k = 0; k < 3; ++k) {
    map m("b", read_file(dir.at("b.dat")));
    ASSERT_TRUE(m.ok());
    const city& c = m.fred[k];
    EXPECT_EQ(want[k].width * want[k].slots, c.divx) << lines[k + 1];
    EXPECT_GE(c.divx, want[k].needed);
    EXPECT_LT(c.divx - want[k].slots, want[k].needed);
    EXPECT_EQ(12, c.divy);
  }
}

TEST(MapgeoImport, SelectsBeforePlacingAndReportsWhatItDropped) {
  scratch dir;
  // Each place added to the four is there for one report: no geometry, not a point, no name,
  // outside the extent, and a point shared with Amsterdam. One line among points is only dropped,
  // whereas a layer of lines alone is refused.
  std::vector<place> many = four;
  many.push_back({"Nowhere", 0, 0, "5", "null"});
  many.push_back({"Road", 0, 0, "5", R"({"type":"LineString","coordinates":[[0,0],[1,1]]})"});
  many.push_back({"", 5, 52, "5"});
  many.push_back({"Reykjavík", -21.9, 64.1, "131000"});
  many.push_back({"Twin", 4.8897, 52.3740, "10"});
  write_file(dir.at("p.geojson"), geojson(many));
  const outcome o = mapgeo({"import", "p.geojson", "b", "--weight", "pop", "--extent", "-10", "40",
                            "20", "60", "--where", "pop > 8000"},
                           dir);
  ASSERT_EQ(0, o.status) << o.err;
  // The filter drops Twin and the places of weight 5 before anything else.
  EXPECT_EQ("mapgeo: dropped 1 place outside the extent\n", o.err);
  // Five places pass the filter; Reykjavík, at longitude -21.9, then falls to the extent's western
  // edge of -10, which leaves four.
  EXPECT_EQ(4, map("b", read_file(dir.at("b.dat"))).num);

  // Without the filter nine features come in and four are dropped, so --top chooses among the
  // remaining five. It leaves out Twin (10) and Sant Julià (9000), and with Twin gone no shared
  // point is reported.
  const outcome all = mapgeo({"import", "p.geojson", "b", "--weight", "pop", "--top", "3",
                              "--extent", "-10", "40", "20", "60"},
                             dir);
  ASSERT_EQ(0, all.status) << all.err;
  EXPECT_EQ(
      "mapgeo: dropped 1 place without a geometry\n"
      "mapgeo: dropped 1 place that is not a point\n"
      "mapgeo: dropped 1 place without a name\n"
      "mapgeo: dropped 1 place outside the extent\n"
      "mapgeo: kept the 3 heaviest of 5 places (--top)\n",
      all.err);
  // The heaviest three, in the layer's order.
  EXPECT_EQ("157000\n421000\n905000\n", read_file(dir.at("b.wts")));

  // The bound of 8 lets Twin, with weight 10, through beside Amsterdam but still stops the places
  // of weight 5.
  const outcome twins = mapgeo({"import", "p.geojson", "b", "--where", "pop > 8"}, dir);
  ASSERT_EQ(0, twins.status) << twins.err;
  EXPECT_NE(std::string::npos, twins.err.find("mapgeo: 1 place lands on the point of another\n"))
      << twins.err;
}

TEST(MapgeoImport, CentresTheMapOverTheAntimeridian) {
  scratch dir;
  write_file(dir.at("p.geojson"), geojson({{"Suva", 178.44, -18.14},
                                           {"Apia", -171.77, -13.83},
                                           {"Nukualofa", -175.2, -21.14},
                                           {"Lautoka", 177.45, -17.61}}));
  // West 170 is greater than east -160: such an extent runs eastwards across the 180 degree line.
  const outcome o =
      mapgeo({"import", "p.geojson", "b", "--extent", "170", "-30", "-160", "0"}, dir);
  ASSERT_EQ(0, o.status) << o.err;
  EXPECT_EQ("", o.err);
  // The centre is the middle of the places, not of the extent: from 177.45 to -171.77, which is
  // 188.23 counted eastwards, the middle is 182.84, or -177.16. The extent's own middle would be
  // -175.
  EXPECT_NE(std::string::npos, o.out.find("centred on longitude -177.16")) << o.out;
  map m("b", read_file(dir.at("b.dat")));
  ASSERT_EQ(4, m.num);
  // West to east across the line: Lautoka, Suva, Nukualofa, Apia.
  EXPECT_LT(m.fred[3].x, m.fred[0].x);
  // This pair straddles the line. Ordered by plain longitude, Nukualofa at -175.2 would come west
  // of Suva at 178.44 and the check would fail.
  EXPECT_LT(m.fred[0].x, m.fred[2].x);
  EXPECT_LT(m.fred[2].x, m.fred[1].x);
}

// These are failures met with a well-formed command line, and they end with status 1; mistakes in
// the command line itself end with status 2 and have their own test.
TEST(MapgeoImport, EveryErrorIsOneLineAndWritesNothing) {
  const std::string points = geojson(four);
  const struct {
    std::string layer;  // written as p.geojson (or as `file`)
    std::vector<std::string> args;
    std::string err;
    std::string file = "p.geojson";
  } cases[] = {
      {points, {"import", "none.geojson", "b"}, "mapgeo: none.geojson: No such file or directory"},
      {"not a layer",
       {"import", "p.geojson", "b"},
       "mapgeo: p.geojson: GDAL cannot open it as vector data"},
      {R"({"type":"FeatureCollection","features":[{"type":"Feature","properties":{"name":"R"},)"
       R"("geometry":{"type":"LineString","coordinates":[[0,0],[1,1]]}}]})",
       {"import", "p.geojson", "b"},
       "mapgeo: p.geojson: the layer holds Line String, not points"},
      {R"({"type":"FeatureCollection","features":[]})",
       {"import", "p.geojson", "b"},
       "mapgeo: p.geojson: the layer is empty"},
      {"name,pop\nA,1\n",
       {"import", "p.csv", "b"},
       "mapgeo: p.csv: the layer has no geometry (a CSV needs one column each of longitude "
       "and latitude, lon and lat, lng and lat, or x and y)",
       "p.csv"},
      // Columns GDAL could take two ways.
      {"name,lon,x,lon,lat\nA,1,2,3,4\n",
       {"import", "p.csv", "b"},
       "mapgeo: p.csv: the layer has no geometry (a CSV needs one column each of longitude "
       "and latitude, lon and lat, lng and lat, or x and y)",
       "p.csv"},
      {points,
       {"import", "p.geojson", "b", "--name", "nom"},
       "mapgeo: p.geojson: no name field 'nom'; its fields: 'name', 'pop'"},
      {points,
       {"import", "p.geojson", "b", "--weight", "people"},
       "mapgeo: p.geojson: no weight field 'people'; its fields: 'name', 'pop'"},
      {geojson({{"A", 1, 1, "-3"}}),
       {"import", "p.geojson", "b", "--weight", "pop"},
       "mapgeo: p.geojson: feature 0 (A): expected a weight from 0 to 1000000000 in 'pop', found "
       "'-3'"},
      {geojson({{"A", 1, 1, "1000000001"}}),
       {"import", "p.geojson", "b", "--weight", "pop"},
       "mapgeo: p.geojson: feature 0 (A): expected a weight from 0 to 1000000000 in 'pop', found "
       "'1000000001'"},
      {geojson({{"A", 1, 1, "\"many\""}}),
       {"import", "p.geojson", "b", "--weight", "pop"},
       "mapgeo: p.geojson: feature 0 (A): expected a weight from 0 to 1000000000 in 'pop', found "
       "'many'"},
      {geojson({{"A", 1, 1, "1"}, {"B\nC", 2, 2, "null"}}),
       {"import", "p.geojson", "b", "--weight", "pop"},
       "mapgeo: p.geojson: feature 1 (B\\x0AC): expected a weight from 0 to 1000000000 in 'pop', "
       "found null"},
      {points,
       {"import", "p.geojson", "b", "--crs", "EPSG:999999"},
       "mapgeo: PROJ knows no CRS 'EPSG:999999': crs not found"},
      {points,
       {"import", "p.geojson", "b", "--where", "pop >"},
       "mapgeo: p.geojson: the filter 'pop >' does not read: ..."},
      {points,
       {"import", "p.geojson", "b", "--font", "p.geojson"},
       "mapgeo: p.geojson: not a font FreeType reads"},
      {points,
       {"import", "p.geojson", "b", "--extent", "100", "0", "110", "10"},
       "mapgeo: p.geojson: no place is left to map"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.err);
    scratch dir;
    write_file(dir.at(c.file), c.layer);
    // Taken after the layer is written and before the run, so that a file the failed import leaves
    // behind, under whatever name, shows up as a difference.
    const std::vector<std::string> before = dir.entries();
    const outcome o = mapgeo(c.args, dir);
    EXPECT_EQ(1, o.status);
    // A name is quoted with its newline as \x0A, as for "B\nC", or the message would break into
    // two lines.
    EXPECT_TRUE(one_line_like(o.err, c.err)) << o.err;
    EXPECT_EQ(before, dir.entries());
  }
}

TEST(MapgeoImport, ABadCommandLineIsStatus2) {
  const struct {
    std::vector<std::string> args;
    const char* err;
  } cases[] = {
      {{}, "mapgeo: expected import or export; see mapgeo --help"},
      {{"draw"}, "mapgeo: expected import or export, found 'draw'; see mapgeo --help"},
      {{"import", "p.geojson"}, "mapgeo: import needs PLACES and BASE; see mapgeo --help"},
      {{"export", "a", "b", "c"},
       "mapgeo: expected at most two file names, found 'c' after 'b'; see mapgeo --help"},
      {{"import", "p", "b", "--top", "5"}, "mapgeo: --top needs --weight; see mapgeo --help"},
      {{"import", "p", "b", "--top", "0", "--weight", "w"},
       "mapgeo: --top needs a number of places from 1 to 32767, found '0'; see mapgeo --help"},
      {{"import", "p", "b", "--char", "8"},
       "mapgeo: --char needs WIDTH HEIGHT in map units, each above 0 and at most 1000, found "
       "nothing; see mapgeo --help"},
      {{"import", "p", "b", "--char", "8", "12", "--size", "3"},
       "mapgeo: --char gives fixed sizes, without --font or --size; see mapgeo --help"},
      {{"import", "p", "b", "--extent", "0", "10", "5", "5"},
       "mapgeo: --extent needs WEST SOUTH EAST NORTH in degrees, longitudes from -180 to 180, "
       "latitudes from -90 to 90, SOUTH below NORTH, found '5'; see mapgeo --help"},
      {{"import", "p", "b", "--extent", "-181", "0", "5", "5"},
       "mapgeo: --extent needs WEST SOUTH EAST NORTH in degrees, longitudes from -180 to 180, "
       "latitudes from -90 to 90, SOUTH below NORTH, found '-181'; see mapgeo --help"},
      {{"export", "b", "b.shp"},
       "mapgeo: expected OUT to end in .geojson, .json, .gpkg or .csv, found 'b.shp'; see mapgeo "
       "--help"},
      {{"export", "b", "o.csv", "--weight", "w"},
       "mapgeo: unknown option '--weight'; see mapgeo --help"},
  };
  for (const auto& c : cases) {
    // The directory stays empty: the files the arguments name do not exist, so getting status 2
    // shows that the command line is judged before a file is opened.
    scratch dir;
    const outcome o = mapgeo(c.args, dir);
    EXPECT_EQ(2, o.status) << c.err;
    EXPECT_EQ(std::string(c.err) + "\n", o.err);
    EXPECT_EQ("", o.out);
  }
  scratch dir;
  // Help wins over missing arguments and even over an unknown command, as in "x -h". The first
  // list is spelled out as a vector because bare nested braces give the loop no element type to
  // deduce.
  for (const std::vector<std::string>& help :
       {std::vector<std::string>{"--help"}, {"-h"}, {"import", "--help"}, {"x", "-h"}}) {
    const outcome o = mapgeo(help, dir);
    EXPECT_EQ(0, o.status);
    EXPECT_EQ(0u, o.out.find("usage: mapgeo import PLACES BASE")) << o.out;
  }
}

}  // namespace
