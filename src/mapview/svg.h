// The picture of a map whose labels stand where BASE.out put them, as a
// standalone SVG 1.1 document: no scripts, no external files or fonts.
#pragma once

#include <string>
#include <vector>

#include "map.h"

// The map's frame with a grid every 100 units and their numbers along the
// top and left edges (y grows downwards, as the map's coordinates do); a dot
// at every city point on the map; every placed label as its rectangle
// (class "label") with the city's name inside in the largest monospace size
// that fits (label_font_size); every unplaced city on the map as a red ring
// (class "unplaced") with its name beside it in red; above, `base` and the
// tally. Cities whose point is off the map are not drawn.
std::string svg(const map& m, const std::vector<std::string>& names, const std::string& base);

// The font size for `length` characters in a label w by h: the largest at
// which the name in a monospace font (glyphs 0.6 em wide) fits within the
// width with half a glyph to spare at each end, and at most 85% of the
// height. 0 when nothing fits.
double label_font_size(int w, int h, std::size_t length);
