// The occupancy test over the labelled cities: which rule a rectangle for
// the label of one city breaks against the labels placed so far. It judges
// a result from outside the passes (the optimiser's assembly and its check,
// and the viewer) under either of two models:
//  - plain: every city's point blocks the labels over it, as in the passes,
//    and the answers are exactly map::used()'s;
//  - hide unlabelled: a city without a label is left off the map, point and
//    all, so only labelled cities' points block labels; and a city whose
//    point is under another city's label can take no label, since its point
//    would then be on the map under that label.
#pragma once

#include <cstdint>
#include <vector>

#include "city.h"

// What refuses a rectangle: the codes of map::used(), and one more of the
// hide-unlabelled model.
inline constexpr int free_position = 0, off_the_map = 1, overlaps_label = 2, covers_point = 3,
                     point_covered = 4;

class occupancy {
 public:
  // Indexes the points and placed labels of `cities`, which must outlive
  // it. Every placed label must lie on the map.
  occupancy(const std::vector<city>& cities, bool hide_unlabelled);

  // The first conflict of the rectangle r for the label of city `which`:
  // 1 when r leaves the map; else, for the lowest city k other than
  // `which` in conflict, 3 when r covers k's point (under hide-unlabelled
  // only when k is labelled), 2 when r overlaps k's placed label, and,
  // under hide-unlabelled, 4 when k's placed label covers the point of
  // `which`, in that order; 0 when none. *by, when given, receives k, or
  // -1.
  int test(int which, const rect& r, int* by = nullptr) const;
  // The label of city i now stands where its record says.
  void add(int i);

  bool hide_unlabelled() const { return hide_; }

 private:
  static constexpr int side = 32;  // of a cell, in map units
  static constexpr int cells = (1000 + side - 1) / side;
  static int cell(int x, int y) { return y / side * cells + x / side; }
  template <class F>
  void each_cell(const rect& r, F f) const;

  const std::vector<city>& cities_;
  bool hide_;
  // Per cell: the cities whose point lies in it, and those whose placed
  // label meets it, ends included.
  std::vector<std::vector<int>> points_, labels_;
};
