// The occupancy test over the labelled cities: which rule a rectangle for
// the label of one city breaks against the labels placed so far. It judges
// a result from outside the passes (the optimiser's assembly and its check,
// and the viewer) under either of two models:
//  - plain: every city's point blocks the labels over it, as in the passes:
//    the answers are map::used()'s, which it asks;
//  - hide unlabelled: a city without a label is left off the map, point and
//    all, so only labelled cities' points block labels; and a city whose
//    point is under another city's label can take no label, since its point
//    would then be on the map under that label.
#pragma once

#include <cstdint>
#include <vector>

#include "map.h"

// What refuses a rectangle: the codes of map::used(), and one more of the
// hide-unlabelled model.
inline constexpr int free_position = 0, off_the_map = 1, overlaps_label = 2, covers_point = 3,
                     point_covered = 4;

class occupancy {
 public:
  // Tests against the labels placed on `m`, which must outlive it, and
  // those placed later through m.put() and then add().
  occupancy(const map& m, bool hide_unlabelled);

  // The first conflict of the rectangle r for the label of city `which`:
  // 1 when r leaves the map; else, for the lowest city k other than
  // `which` in conflict, 3 when r covers k's point (under hide-unlabelled
  // only when k is labelled), 2 when r overlaps k's placed label, and,
  // under hide-unlabelled, 4 when k's placed label covers the point of
  // `which`, in that order; 0 when none. *by, when given, receives k, or
  // -1.
  int test(int which, const rect& r, int* by = nullptr) const;
  // The label of city i now stands on the map where its record says.
  void add(int i);

  bool hide_unlabelled() const { return hide_; }

 private:
  // Of the hide-unlabelled model's index, which keeps apart only what
  // differs: points at one place, or labels of one rectangle, are one
  // entry with the two lowest of their cities, which is all a test of one
  // city against them needs. So a crowd at one point costs one entry.
  struct entry {
    rect r;             // a point (x, y) is {x, y, x, y}
    int first, second;  // the lowest cities; second -1 while there is one
    int other_than(int which) const { return first != which ? first : second; }
  };
  static constexpr int side = 32;  // of a cell, in map units
  static constexpr int cells = (1000 + side - 1) / side;
  static void note(std::vector<entry>* in, const rect& r, int city);
  template <class F>
  void each_cell(const rect& r, F f) const;

  const map& m_;
  bool hide_;
  // Per cell: the labelled cities' points in it, and the placed labels that
  // meet it, ends included.
  std::vector<std::vector<entry>> points_, labels_;
};
