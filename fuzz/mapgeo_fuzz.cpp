// Fuzz target: mapgeo import on any bytes, read by GDAL from its in-memory
// files. The first byte chooses the kind of file (even: GeoJSON, odd: CSV),
// whether a weight field "pop" is read and whether the names are set in the
// fonts or measured by fixed character sizes; the rest is the file. Every
// input gives either a BASE.dat that the map's reader takes whole, one city
// a place, whose every name the record gives back exactly as GDAL read it,
// or one line of error. Any broken rule aborts, which the fuzzer reports as
// a crash.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "map.h"
#include "mapgeo/import.h"
#include "mapgeo/layers.h"
#include "mapgeo/one_word.h"
#include "place_record.h"

namespace {

[[noreturn]] void broken(const char* rule) {
  std::fprintf(stderr, "mapgeo_fuzz: %s\n", rule);
  std::abort();
}

void check_one_line(const std::string& err) {
  if (err.empty()) broken("a failure without a message");
  for (char b : err) {
    const auto c = static_cast<unsigned char>(b);
    if (c < 0x20 || c == 0x7f) broken("an error that is not one line of printable text");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const uint8_t how = data[0];
  const std::string path = how & 1 ? "/vsimem/fuzz/places.csv" : "/vsimem/fuzz/places.geojson";
  put_memory_file(path, std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
  import_options o;
  if (how & 2) o.query.weight_field = "pop";
  if (how & 4) o.top = 3;
  o.fixed = (how & 8) == 0;
  o.char_width = 2.5;
  o.char_height = 4;
  std::string err;
  places_read read;
  import_result out;
  const bool ok = read_places(path, o.query, &read, &err) &&
                  plan_import("places", read, o, &out, &err);
  remove_memory_file(path);
  if (!ok) {
    check_one_line(err);
    return 0;
  }
  std::vector<std::string> names;
  map m("fuzz", out.dat, &names);
  if (!m.ok()) broken("BASE.dat does not read");
  if (m.fred.size() != out.record.places.size()) broken("BASE.dat and the record differ in count");
  place_record back;
  if (!read_record(record_text(out.record), "fuzz.places", &back, &err))
    broken("the record does not read back");
  if (back.places.size() != out.record.places.size()) broken("the record lost places");
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string& name = back.places[i].name;
    if (name != out.record.places[i].name) broken("a name did not come back exactly");
    const std::string word = one_word(name);
    if (names[i] != std::string_view(word).substr(0, 65536)) broken("BASE.dat holds another name");
  }
  // Every name the record keeps is one that GDAL read, in the layer's order.
  std::size_t at = 0;
  for (const recorded_place& p : back.places) {
    while (at < read.features.size() && read.features[at].name != p.name) ++at;
    if (at++ == read.features.size()) broken("a name that is not the layer's");
  }
  return 0;
}
