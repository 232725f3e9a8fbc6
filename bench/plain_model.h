// The plain 0-1 model of a map, which a general solver is given to check
// and to time the optimiser against: one variable per usable position,
// weighing its city's weight, a row per city over its positions and a row
// per conflicting pair of positions of different cities, each row "at most
// one of these", and nothing reduced. It is built from the core alone, so
// that the optimiser's own model is not what it is checked by.
//
// Two models of what a label may do:
//  - plain: a label never covers another city's point, so a position over
//    one is unusable, and two positions conflict when they overlap;
//  - hide unlabelled: a city without a label is left off the map, so every
//    position on the map is usable, and two positions also conflict when
//    one covers the point of the other's city.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "map.h"

struct plain_model {
  // A usable position: under the plain model free for its label by used()
  // on the map with no label placed, that is on the map and holding no
  // other city's point; under hide-unlabelled on the map.
  struct variable {
    int city;
    int code;  // 1-4
    rect r;
    std::int64_t weight;  // its city's
  };
  bool hide_unlabelled = false;
  // By city in array order and within a city by code.
  std::vector<variable> variables;
  // The conflicting pairs (a, b) of variables of different cities, a < b,
  // ascending, each once: those that overlap and, under hide-unlabelled,
  // those where one covers the point of the other's city.
  std::vector<std::pair<int, int>> pairs;
  // The labels' area over the map's: 1 when the labels, laid side by side,
  // would just cover it.
  double fill = 0;

  // The cities with two variables or more, as the range [first, end) of
  // their variables: the city rows.
  std::vector<std::pair<std::size_t, std::size_t>> city_rows() const;
  std::size_t rows() const { return city_rows().size() + pairs.size(); }

  // The rows as a sparse matrix and the objective, the file the
  // benchmark's solver script reads: 32-bit little-endian integers, the
  // variables, the rows and the entries, then the rows' starts (one more
  // than the rows), the entries' variables and the variables' weights. City
  // rows (cities with two positions or more) come first, then the pairs in
  // order.
  std::string matrix() const;
};

// The model of `m`, whose labels must all be unplaced, with `weight` per
// city (every city weighing 1 when it is empty; each from 0 to
// most_weight) and unlabelled cities left off the map when
// `hide_unlabelled`.
plain_model build_plain_model(const map& m, const std::vector<std::int64_t>& weight = {},
                              bool hide_unlabelled = false);
