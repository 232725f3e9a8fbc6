// The QGIS style of an exported layer: each label's box drawn, and its name
// set in `family` at the size and in the middle of the box where mapgeo
// placed it, from the features' own fields (text_size in metres on the
// ground, label_x and label_y), with nothing moved or hidden by QGIS's own
// placement; the unlabelled places as small dots.
#pragma once

#include <string>

std::string qgis_style(const std::string& family);
