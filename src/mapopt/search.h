// Choices for a 0-1 packing problem: fast good ones without proof, a greedy
// choice and a local search that trades one chosen column for two, and the
// heaviest of a few columns, exactly.
#pragma once

#include <span>
#include <vector>

#include "mapopt/conflicts.h"

// The columns each column of a packing excludes (shares a row with),
// ascending.
struct exclusions {
  exclusions(const set_list& rows, int columns);
  std::span<const int> of(int column) const {
    const auto c = static_cast<std::size_t>(column);
    return {near.data() + start[c], start[c + 1] - start[c]};
  }
  std::vector<std::size_t> start;
  std::vector<int> near;
};

// A choice made from none, column by column: each time the free column
// that excludes the fewest other free columns (the preferred first among
// equals, then the lower), which then takes all it excludes out.
std::vector<char> choose_by_degree(const exclusions& x, const std::vector<char>& prefer);

// All columns, each part of the exclusion graph breadth first from its
// lowest column: columns near in the order are near in the graph.
std::vector<int> breadth_first(const exclusions& x);

// Adds to `chosen` every column that fits, in the order of `order`.
void fill_greedily(const exclusions& x, std::span<const int> order, std::vector<char>* chosen);

// Improves `chosen`, a choice that meets the rows, by as many columns as
// trades of one chosen column for two free ones can add, until none is
// left or `steps` trades were looked at. Among equal choices it keeps the
// columns `keep` marks where it can. Returns the columns added.
int improve_by_swaps(const exclusions& x, const std::vector<char>& keep, long steps,
                     std::vector<char>* chosen);

// Improves `chosen`, a choice that meets the rows, by chains: a free
// column comes in, the one chosen column it excludes goes out, a free
// column that one excluded comes in, and so on, until a column comes in
// that excludes no chosen one, which adds a column; the shortest chains
// first, none longer than 256. Where the passes left a few labels out of a map on which every
// label fits, such chains move a row of labels along to make room, where
// trades of one for two do not reach. Columns `keep` marks come in first
// among equals. Stops after `steps` columns looked at. Returns the columns
// added.
int improve_by_chains(const exclusions& x, const std::vector<char>& keep, long steps,
                      std::vector<char>* chosen);

// The heaviest subset of `columns` (at most most_items of them) that holds
// no two excluding each other, by `weight` (per column of the problem, all
// positive), when it is heavier than `floor`: its weight, with its columns
// in *chosen. Not above `floor`: a bound not above it, *chosen untouched.
// NaN when the search ran past `most_nodes`.
double heaviest_choice(const exclusions& x, std::span<const int> columns,
                       std::span<const double> weight, double floor, long most_nodes,
                       std::vector<int>* chosen);

// Improves `chosen`, a choice that meets the rows, window by window: for
// each column of `seeds` in turn, the columns within reach of it in the
// exclusion graph (at most `size`, at most most_items) that no chosen column
// outside excludes are chosen anew as their heaviest compatible subset by
// `weight`, when that is heavier. Returns the weight gained.
double improve_by_windows(const exclusions& x, std::span<const double> weight,
                          std::span<const int> seeds, int size, std::vector<char>* chosen);
