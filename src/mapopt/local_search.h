// An iterated local search for the weight of a choice in a 0-1 packing
// problem: fast, without proof, and the same on every run.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "mapopt/search.h"
#include "mapopt/watch.h"

// Improves `chosen`, a choice that meets the rows, by `weight` (per column,
// not negative). Its moves each add weight: a column comes in whose weight
// is more than that of the chosen columns it excludes, which go out; or a
// chosen column goes out for columns that only it kept out and that weigh
// more together, the heaviest first. After those moves run out, each of
// `rounds` rounds forces in a column at random, sometimes two near each
// other, makes the moves that this opens, and is undone when the choice
// then weighs less than before, or as much with fewer columns that `keep`
// marks. The same arguments give the same choice, unless `watch`'s
// deadline ends the search first. Returns the weight gained.
std::int64_t improve_by_local_search(const exclusions& x, std::span<const std::int64_t> weight,
                                     const std::vector<char>& keep, long rounds, solve_watch* watch,
                                     std::vector<char>* chosen);
