// Reading a map token by token, as a map reads the cities its reader does
// not take at once: the reference that reading cities at once must agree
// with, record for record, name for name and message for message.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "city.h"
#include "map.h"
#include "reader.h"

// A city's record as a whole, to compare records in one go.
using record = std::tuple<int, int, int, int, int, int, int, int, int64_t>;
inline std::vector<record> records(const std::vector<city>& cities) {
  std::vector<record> r;
  r.reserve(cities.size());
  for (const city& c : cities)
    r.emplace_back(c.x, c.y, c.divx, c.divy, c.posx, c.posy, c.pos, c.position, c.order);
  return r;
}

// What reading a map gives: its records and names, or the message.
struct reading {
  std::vector<record> cities;
  std::vector<std::string> names;
  std::string error;
};

// The cities of `text` read token by token, as the contents of `file`.
inline reading token_by_token(std::string_view text, const std::string& file = "maps.dat") {
  reader in(text, file);
  reading r;
  std::vector<city> cities;
  int16_t num;
  if (!in.number(&num)) {
    in.fail("the number of cities", &r.error);
    return r;
  }
  // A city takes at least ten bytes, its five tokens and white space after
  // each but the last, so a count past that holds no more cities.
  const auto room = std::min<std::size_t>(static_cast<std::size_t>(std::max<int16_t>(num, 0)),
                                          text.size() / 10 + 1);
  cities.reserve(room);
  r.names.reserve(room);
  for (int i = 0; i < num; ++i) {
    // What was expected is named only once it is missing, as forming it for
    // every token would cost more than reading.
    const auto of = [i](const char* what) { return what + (" of city " + std::to_string(i + 1)); };
    int16_t x, y, w, h;
    std::string name;
    if (!in.number(&x)) return in.fail(of("the x"), &r.error), r;
    if (!in.number(&y)) return in.fail(of("the y"), &r.error), r;
    if (!in.number(&w)) return in.fail(of("the character width"), &r.error), r;
    if (w < 0) return in.refuse(of("the character width") + " to be 0 or more", &r.error), r;
    if (!in.number(&h)) return in.fail(of("the character height"), &r.error), r;
    if (h < 0) return in.refuse(of("the character height") + " to be 0 or more", &r.error), r;
    if (!in.word(&name)) return in.fail(of("the name"), &r.error), r;
    cities.emplace_back().set(name, static_cast<int16_t>(i), x, y, w, h);
    r.names.push_back(std::move(name));
  }
  r.cities = records(cities);
  return r;
}

// What `m` read, with `names` as it filled them.
inline reading read_by(const map& m, const std::vector<std::string>& names) {
  if (!m.ok()) return {{}, names, m.error()};
  return {records(m.fred), names, ""};
}
