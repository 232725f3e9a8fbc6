// The picture of a result as a standalone SVG 1.1 document: no scripts, no
// external files or fonts.
#pragma once

#include <string>
#include <vector>

#include "map.h"
#include "mapview/description.h"

// The map's frame with a grid every 100 units and their numbers along the
// top and left edges (y grows downwards, as the map's coordinates do); a dot
// at every city point on the map; every placed label as its rectangle
// (class "label") with the city's name inside at its font size; every
// unplaced city on the map as a red ring (class "unplaced") with its name
// beside it in red, or, under the hide-unlabelled model, every city left
// off as a grey dashed ring (class "left-off") without a dot, its name in
// grey; above, the base name and the tally. Cities whose point is off the
// map are not drawn.
std::string svg(const description& d);

// The picture of `m` as describe() describes it.
std::string svg(const map& m, const std::vector<std::string>& names, const std::string& base);
