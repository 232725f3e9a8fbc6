// Reading back BASE.out, the label corners the labelling program wrote for
// the cities of BASE.dat: exactly one line per city in input order, each
// "X Y" (decimal, a minus sign only before a negative number, no leading
// zeros) and a line end, CR LF or LF. "-1 -1" is an unplaced label.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "map.h"
#include "mapview/description.h"

// Puts the labels of `m`, all unplaced, at the corners given by `text`, the
// contents of the file `name`. Every corner must be one of the four
// positions of its city, and the labels must fit together the way the
// program places them under `model`: on the map, not overlapping each
// other, covering no other city's point or, under the hide-unlabelled
// model, no other labelled city's point. `names` are the cities' names,
// for messages. On failure fills *err with "NAME:LINE: ..." for the first
// line at fault and returns false; `m` may then hold some of the labels.
bool read_result(std::string_view text, const std::string& name,
                 const std::vector<std::string>& names, map* m, std::string* err,
                 const result_model& model = {});

// The same for the file at `path`; a file that cannot be read gives
// "PATH: reason".
bool read_result_file(const std::string& path, const std::vector<std::string>& names, map* m,
                      std::string* err, const result_model& model = {});
