// The record that mapgeo's import keeps beside BASE.dat, as BASE.places: what
// no one-word name in BASE.dat can hold (each place's name as it was), each
// place's weight and position in its layer, the map's projection and its
// grid, and what BASE.dat and BASE.wts held when they were written, so that
// a reader can tell they still belong to it. mapview reads it too, to show
// the real names, and so it lives in the core, with no geographic library.
//
// The file is text, one item a line, LF-ended:
//   mapgeo places 1
//   cities N
//   dat BYTES HASH           (the length and content_hash() of BASE.dat)
//   wts BYTES HASH | wts none
//   layer_crs WKT | layer_crs none
//   map_crs WKT
//   grid X0 Y0 STEP          (the map's point (u, v) is (X0 + u STEP, Y0 - v STEP))
//   text SIZE FAMILY         (the text's height in map units, and the font's
//                             family, with %XX escapes)
//   place X Y WEIGHT NAME    (N of them; X Y in the layer's CRS, WEIGHT "-"
//                             without weights, NAME with %XX escapes)
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct recorded_place {
  double x = 0, y = 0;  // in the layer's CRS
  int64_t weight = -1;  // 0 to 10^9; -1 without weights
  std::string name;     // exactly as the layer gave it
};

// What a file held when it was recorded.
struct file_print {
  bool present = false;
  uint64_t bytes = 0;
  uint64_t hash = 0;
};

struct place_record {
  file_print dat, wts;
  std::string layer_crs;  // WKT of the layer's CRS, empty when it had none
  std::string map_crs;    // WKT of the map's projected CRS
  double x0 = 0, y0 = 0, step = 1;
  double text_size = 0;
  std::string text_family;
  std::vector<recorded_place> places;  // in the order of BASE.dat
};

// A 64-bit FNV-1a hash of `bytes`, to tell a changed file from the one
// recorded; not a defence against someone who forges one.
uint64_t content_hash(std::string_view bytes);
file_print print_of(std::string_view bytes);

// The text of the record.
std::string record_text(const place_record& r);

// Reads a record from `text`, the contents of the file `name`. On failure
// fills *err with "NAME:LINE: ..." and returns false.
bool read_record(std::string_view text, const std::string& name, place_record* r, std::string* err);

// Reads the whole file at `path` into *bytes; "PATH: reason" on failure.
bool read_whole_file(const std::string& path, std::string* bytes, std::string* err);
