// The label positions a map can use and which of them exclude each other,
// split into groups that can be solved one by one.
#pragma once

#include <chrono>
#include <vector>

#include "map.h"

// One position a label can take: on the map and free of every other city's
// point.
struct position {
  int city;
  int code;  // 1-4
  rect r;
};

// Whether labels at a and b overlap, exactly as used() tests a placed label
// at a against the rectangle b. The test is symmetric; a label of width or
// height 0 overlaps only a rectangle that holds its line strictly inside,
// so two such labels never overlap.
bool overlap(const rect& a, const rect& b);

// A part of the map whose positions overlap no position outside it.
struct group {
  std::vector<int> cities;     // ascending
  std::vector<int> positions;  // ascending, indices into conflicts::positions
  std::vector<int> sets;       // indices into reduced::sets
};

struct conflicts {
  // The usable positions, by city in array order and within a city by code.
  std::vector<position> positions;
  // Sets of positions of different cities that overlap pairwise, so that at
  // most one of each set can hold a label; every overlapping pair is in one
  // of them. Each set is ascending.
  std::vector<std::vector<int>> exclusive;
};

// The conflicts of `m`, whose labels must all be unplaced: used() then
// refuses a position only for leaving the map or for another city's point.
conflicts find_conflicts(const map& m);

// What is left to solve once the labels whose best place is plain are put
// there and the positions that some best placement can do without are
// dropped. Two positions exclude each other when they are one city's or
// overlap. A position p is taken when the positions it excludes all exclude
// each other, none of them at the passes' position unless p is; a position
// q that p excludes is dropped when q excludes every other position that p
// excludes, unless q is at the passes' position and p is not. Either way a
// placement best first by count and then by the labels kept where the
// passes put them stays possible (docs/mapopt.md says why), so neither the
// most labels that fit nor the most of them at the passes' positions
// changes.
struct reduced {
  std::vector<int> placed;  // per city: the code it is placed at, or 0
  // The connected parts of what is left: two positions are in the same
  // group when they overlap or belong to the same city. A group's sets
  // hold only its own positions. Ordered by their first city.
  std::vector<group> groups;
  std::vector<std::vector<int>> sets;  // what group::sets index
};

// `passes[i]` is the code (1-4, 0 for none) the passes gave city i. Stops
// reducing at `deadline`, leaving the rest to solve.
reduced reduce(const conflicts& c, const std::vector<int>& passes, int cities,
               std::chrono::steady_clock::time_point deadline);
