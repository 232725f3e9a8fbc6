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
  // Cells are squares of 1 << shift units, one size for points and one for
  // labels: small enough that a cell holds few of them, large enough that a
  // rectangle meets few cells.
  static constexpr int point_shift = 3;
  static constexpr int label_shift = 3;

  // Indexes the points and placed labels of `cities`, replacing everything
  // indexed before. City indices must fit 16 bits. Comes before any other
  // call: a grid holds no cells until it is built.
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
  // city's index, or -1.
  int16_t conflict(int which, int x1, int y1, int x2, int y2, int* by) const;
  // Whether conflict() would give 0 for the rectangle of position `code`
  // (1-4) of city `which`. Placing a label needs no more than that, so the
  // first conflict found ends the test; and since points never move,
  // whether a point stands in each of a city's four positions is looked up
  // once and remembered until build().
  bool position_free(int which, int code, int x1, int y1, int x2, int y2);

 private:
  // The distinct points of one cell, each with the two lowest indices of the
  // cities standing there (`second` is `none` when there is one): enough to
  // name the lowest one that is not the city being placed.
  struct point {
    int16_t x, y, first, second;
  };
  static constexpr int16_t none = INT16_MAX;

  // A placed label as its city record has it, kept in each cell it touches
  // so that a test reads one cell's memory instead of the city array.
  struct label {
    int16_t k, x, y, w, h;
  };
  // Whether l overlaps the rectangle, as the scan tests it.
  static bool overlaps(const label& l, int x1, int y1, int x2, int y2);

  // The lowest index other than `which` whose point is inside, or `none`;
  // when `any`, some such index.
  int point_in(int which, int x1, int y1, int x2, int y2, bool any) const;
  // Calls f on the labels of every cell that a label overlapping the
  // rectangle touches, until f returns true; returns whether it did.
  template <class F>
  bool any_label(int x1, int y1, int x2, int y2, F f) const;

  // The cells of a row, and the index of the cell in column cx and row cy,
  // for cells of 1 << shift units.
  static constexpr int side(int shift) { return (999 >> shift) + 1; }
  static std::size_t cell(int shift, int cx, int cy) {
    return static_cast<std::size_t>(cy * side(shift) + cx);
  }
  static constexpr auto point_cells =
      static_cast<std::size_t>(((999 >> point_shift) + 1) * ((999 >> point_shift) + 1));
  static constexpr auto label_cells =
      static_cast<std::size_t>(((999 >> label_shift) + 1) * ((999 >> label_shift) + 1));

  // points_[point_start_[c] .. point_start_[c + 1]) are the points of cell
  // c, in ascending order of `first`.
  std::vector<int> point_start_;
  std::vector<point> points_;
  // Whether a point stands in position p of city k, at [4 * k + p - 1].
  enum : int8_t { unknown, open, taken };
  std::vector<int8_t> points_at_;
  // The placed labels touching each cell, in no particular order. Placed
  // labels never overlap, so a cell holds at most 64 that have an area; a
  // label of width or height 0 counts as touching its corner's column or
  // row, since a rectangle strictly around that line overlaps it.
  std::vector<std::vector<label>> labels_;
};
