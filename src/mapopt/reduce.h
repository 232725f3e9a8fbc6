// What is left to solve once the labels whose best place is plain are put
// there and the positions that some best placement can do without are
// dropped, split into groups that can be solved one by one.
#pragma once

#include <chrono>
#include <vector>

#include "mapopt/conflicts.h"

// A part of the map whose positions exclude no position outside it.
struct group {
  std::vector<int> cities;     // ascending
  std::vector<int> positions;  // ascending, indices into conflicts::positions
  std::vector<int> sets;       // indices into reduced::sets
};

struct reduced {
  std::vector<int> placed;  // per city: the code it is placed at, or 0
  // The connected parts of what is left: two positions are in the same
  // group when they overlap or belong to the same city. Ordered by their
  // first city.
  std::vector<group> groups;
  // The sets of conflicts::exclusive with only the positions still in play,
  // where two or more are left. A group's sets hold only its positions.
  set_list sets;
};

// Each rule in reduce.cpp keeps a placement that is best first by weight
// and then by the labels kept where the passes put them, so neither the
// most weight that fits nor the most labels at the passes' positions
// among placements of that weight changes. Stops reducing at `deadline`,
// leaving the rest to solve. `c` must be complete.
reduced reduce(const conflicts& c, std::chrono::steady_clock::time_point deadline);
