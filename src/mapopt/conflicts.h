// The label positions a map can use and which of them exclude each other.
#pragma once

#include <chrono>
#include <cstddef>
#include <span>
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

// Sets of indices stored one after another, so that millions of small sets
// cost no allocation each.
struct set_list {
  std::vector<int> items;
  std::vector<std::size_t> ends;  // set k is items[ends[k - 1], ends[k])

  std::size_t size() const { return ends.size(); }
  std::span<const int> operator[](std::size_t k) const {
    const std::size_t from = k == 0 ? 0 : ends[k - 1];
    return {items.data() + from, ends[k] - from};
  }
  void add(std::span<const int> set) {
    items.insert(items.end(), set.begin(), set.end());
    ends.push_back(items.size());
  }
};

// For each of a number of elements, the sets of a set_list that hold it.
struct membership {
  membership(const set_list& sets, std::size_t elements);
  std::span<const int> of(int element) const {
    const auto e = static_cast<std::size_t>(element);
    return {sets.data() + start[e], start[e + 1] - start[e]};
  }
  std::vector<std::size_t> start;
  std::vector<int> sets;
};

struct conflicts {
  // The usable positions, by city in array order and within a city by code.
  std::vector<position> positions;
  // Sets of positions of different cities that overlap pairwise, so that at
  // most one of each set can hold a label; every overlapping pair is in one
  // of them. Each set is ascending.
  set_list exclusive;
  // False when the deadline or `most_items` stopped the search for the sets:
  // then `exclusive` misses overlaps, though each of its sets is still one
  // of pairwise overlapping positions.
  bool complete = true;
};

// The conflicts of `m`, whose labels must all be unplaced: used() then
// refuses a position only for leaving the map or for another city's point.
// Gives up on the sets at `deadline`, or when they would hold more than
// `most_items` indices in all.
conflicts find_conflicts(const map& m, std::chrono::steady_clock::time_point deadline,
                         std::size_t most_items);
