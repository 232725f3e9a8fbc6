// The report on a result: the counts, and for every unplaced label why
// each of its four positions is refused, in the terms of the occupancy test
// the placement uses; with a comparison, the labels that changed.
#pragma once

#include <string>
#include <vector>

#include "map.h"
#include "mapview/description.h"

// The whole report: "BASE: " and the tally, then one line per unplaced
// city (left off, under the hide-unlabelled model) with its point, its
// weight when there are weights, its label's size and the refusal of each
// position, then one line per city whose point is off the map. With a
// comparison the second line is comparison(), and the report ends with one
// line per label that changed. Each city's own line gives its weight when
// there are weights.
std::string report(const description& d);

// The report on `m` as describe() describes it.
std::string report(const map& m, const std::vector<std::string>& names, const std::string& base);
