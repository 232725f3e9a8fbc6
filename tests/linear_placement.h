// The placement as a plain scan over every city, kept as the reference that
// the indexed occupancy test of `map` must agree with call for call.
#pragma once

#include <cstdint>
#include <vector>

#include "city.h"
#include "map.h"

// The occupancy test by scanning `cities` in array order, each city's
// point before its label: the answer map::used must give, with *by the
// index of the city in conflict or -1.
inline int16_t linear_used(const std::vector<city>& cities, int which, int x1, int y1, int x2,
                           int y2, int* by = nullptr) {
  if (by != nullptr) *by = -1;
  if (x1 < 0 || x2 >= limit || y1 < 0 || y2 >= limit) return 1;
  for (std::size_t k = 0; k < cities.size(); ++k) {
    if (static_cast<int>(k) == which) continue;
    const city& c = cities[k];
    int16_t code = 0;
    if (x1 <= c.x && c.x < x2 && y1 <= c.y && c.y < y2) {
      code = 3;
    } else if (c.placed() && c.posy + c.divy > y1 && c.posy < y2 && c.posx + c.divx > x1 &&
               c.posx < x2) {
      code = 2;
    }
    if (code != 0) {
      if (by != nullptr) *by = static_cast<int>(k);
      return code;
    }
  }
  return 0;
}

// The position the label of city i takes in one step of a placement pass
// with linear_used: an unplaced label the first free position 1-4, a placed
// one the first free position of the cycle after its own, ending with its
// own; 0 for an unplaced label that finds none.
inline int linear_choice(const std::vector<city>& cities, std::size_t i) {
  const city& c = cities[i];
  const int from = c.placed() ? c.position : 0;
  for (int step = 1; step <= 4; ++step) {
    const int code = (from + step - 1) % 4 + 1;
    const rect r = position_rect(c, code);
    if (linear_used(cities, static_cast<int>(i), r.x1, r.y1, r.x2, r.y2) == 0) return code;
  }
  return from;
}

// Puts c's label at its position `code`, as a pass does.
inline void put_at(city& c, int code) {
  const rect r = position_rect(c, code);
  c.posx = static_cast<int16_t>(r.x1);
  c.posy = static_cast<int16_t>(r.y1);
  c.position = static_cast<int16_t>(code);
}

// That step, `placed` counting the placed labels.
inline void linear_step(std::vector<city>& cities, std::size_t i, int& placed) {
  city& c = cities[i];
  const int code = linear_choice(cities, i);
  if (code == 0) return;
  if (!c.placed()) ++placed;
  put_at(c, code);
}

// One placement pass of linear_step over `cities`, unless all are placed.
inline void linear_pass(std::vector<city>& cities, int& placed) {
  if (placed == static_cast<int>(cities.size())) return;
  for (std::size_t i = 0; i < cities.size(); ++i) linear_step(cities, i, placed);
}

// A whole run with linear_pass: the labels of `cities`, all unplaced, are
// placed in `passes` passes.
inline void linear_place(std::vector<city>& cities) {
  int placed = 0;
  for (int k = 0; k < passes; ++k) linear_pass(cities, placed);
}
