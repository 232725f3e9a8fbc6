// The occupancy index of a map: for each square cell of the 1000 by 1000
// map, the cities whose point lies in it and the cities whose placed label
// touches it. It gives the same answer as a scan over every city in array
// order, while looking only at the cells a rectangle meets.
#pragma once

#include <cstdint>
#include <vector>

#include "city.h"

class grid {
 public:
  // Cells are squares of 1 << shift units: small enough that a cell holds
  // few points and labels, large enough that a label meets few cells.
  static constexpr int shift = 4;

  // Indexes the points and placed labels of `cities`, replacing everything
  // indexed before. City indices must fit 16 bits.
  void build(const std::vector<city>& cities);

  // The label of city k now stands where c.posx, c.posy, c.divx and c.divy
  // say. Call after placing it; c is that city's record.
  void add_label(int k, const city& c);
  // The label of city k, standing where c says, is taken off. Call before
  // the record's corner changes, with the fields it was added with.
  void remove_label(int k, const city& c);

  // For a rectangle with x1, y1 >= 0 and x2, y2 < 1000: the first conflict
  // that a scan of `cities` in array order would meet, testing each city
  // other than `which` for its point inside the rectangle (3) before its
  // placed label overlapping it (2); 0 when there is none. *by receives the
  // city's index, or -1. `cities` must be what the index was kept for.
  int16_t conflict(const std::vector<city>& cities, int which, int x1, int y1, int x2, int y2,
                   int* by) const;

 private:
  // The distinct points of one cell, each with the two lowest indices of the
  // cities standing there (`second` is `none` when there is one): enough to
  // name the lowest one that is not the city being placed.
  struct point {
    int16_t x, y, first, second;
  };
  static constexpr int16_t none = INT16_MAX;

  static constexpr int side = (1000 + (1 << shift) - 1) >> shift;  // cells per row
  static int cell(int cx, int cy) { return cy * side + cx; }

  // points_[point_start_[c] .. point_start_[c + 1]) are the points of cell
  // c, in ascending order of `first`.
  std::vector<int> point_start_ = std::vector<int>(side * side + 1, 0);
  std::vector<point> points_;
  // The cities whose placed label touches each cell, in ascending order.
  // A label of width or height 0 counts as touching its corner's column or
  // row, since a rectangle strictly around that line overlaps it.
  std::vector<std::vector<int16_t>> labels_ = std::vector<std::vector<int16_t>>(side * side);
};
