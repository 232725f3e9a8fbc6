// The report on a map whose labels stand where BASE.out put them: the
// counts, and for every unplaced label why each of its four positions is
// refused, in the terms of the occupancy test the placement uses.
#pragma once

#include <string>
#include <vector>

#include "map.h"

// "N cities, P placed, U unplaced, X.Y% placed". The share is rounded down,
// so 100.0% means every label is placed; a map of no cities is 100.0%.
std::string tally(const map& m);

// Whether the city's point lies within the map's extent, [0, limit) on both
// axes. Points are never range-tested by the placement; such a city may
// still have a label on the map.
bool point_on_map(const city& c);

// Why position `code` (1-4) of city i is refused: "off the map", "covers
// the point of city K (NAME)" or "overlaps the label of city K (NAME)",
// from the first conflict used() finds; "free" when it is not refused.
// Cities are counted from 1, as in the messages about the data file.
std::string refusal(const map& m, const std::vector<std::string>& names, int i, int code);

// The whole report: "BASE: " (shown as names are) and the tally, then one line per unplaced city
// with its point, its label's size and the refusal of each position, then
// one line per city whose point is off the map.
std::string report(const map& m, const std::vector<std::string>& names, const std::string& base);
