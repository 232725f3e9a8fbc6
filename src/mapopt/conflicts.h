// The label positions a map can use and which of them exclude each other.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "map.h"
#include "result_model.h"

// What the optimiser is asked of a map: where the passes put each label,
// and the model it places by.
struct labelling {
  std::vector<int> passes = {};  // per city: the passes' code 1-4, or 0
  result_model model = {};

  std::int64_t weight_of(int city) const { return model.weight_of(static_cast<std::size_t>(city)); }
};

// One position a label can take: on the map and, unless unlabelled cities
// leave the map, free of every other city's point.
struct position {
  int city;
  int code;  // 1-4
  rect r;
  std::int64_t weight;  // its city's
  bool agrees;          // the passes put the city's label here
};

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

// The model every stage of the optimiser reads: the usable positions, the
// sets of them that exclude each other, and what was asked.
struct conflicts {
  labelling ask;
  // The usable positions, by city in array order and within a city by code;
  // those of city k are [first[k], first[k + 1]).
  std::vector<position> positions;
  std::vector<int> first;
  // Each city's point, for the rule of the hide-unlabelled model.
  std::vector<std::pair<int, int>> points;
  // Sets of positions that exclude each other pairwise, so that at most one
  // of each set can hold a label; every excluding pair of different cities
  // is in one of them. Each set is ascending. Under the hide-unlabelled
  // model a set may hold a city's own positions beside those that cover its
  // point.
  set_list exclusive;
  // False when the deadline or `most_items` stopped the search for the sets:
  // then `exclusive` misses some, though each of its sets is still one of
  // pairwise excluding positions.
  bool complete = true;

  const position& at(int p) const { return positions[static_cast<std::size_t>(p)]; }
  // Whether labels at positions p and q cannot both stand: they are one
  // city's (p == q included) or overlap, or, when unlabelled cities leave
  // the map, one covers the point of the other's city.
  bool excludes(int p, int q) const {
    const position &a = at(p), &b = at(q);
    if (a.city == b.city || overlap(a.r, b.r)) return true;
    if (!ask.model.hide_unlabelled) return false;
    const auto [ax, ay] = points[static_cast<std::size_t>(a.city)];
    const auto [bx, by] = points[static_cast<std::size_t>(b.city)];
    return covers(a.r, bx, by) || covers(b.r, ax, ay);
  }
};

// The model of `m`, whose labels must all be unplaced, for `ask`. Gives up
// on the sets at `deadline`, or when they would hold more than `most_items`
// indices in all.
conflicts find_conflicts(const map& m, labelling ask,
                         std::chrono::steady_clock::time_point deadline, std::size_t most_items);
