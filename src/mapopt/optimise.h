// The most labels that fit on a map, and a proof of how many that is.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "map.h"
#include "mapopt/conflicts.h"

// How far the optimiser has come: told after each group's count, and about
// every tenth of a second while a group solves.
struct progress {
  int groups = 0;  // groups with more than one city
  int solved = 0;  // of them, solved to the optimum or given up on
  // The weight placed (the labels, when every city weighs 1), counting the
  // passes' in groups not solved yet, and a bound no placement exceeds.
  std::int64_t weight = 0;
  std::int64_t bound = 0;
  bool weighted = false;  // weights were given: the weight is shown, not the labels
};

struct optimum {
  int placed = 0;           // labels placed
  std::int64_t weight = 0;  // their weight: `placed` when every city weighs 1
  std::int64_t bound = 0;   // a proven upper bound on the weight of any placement
  bool optimal() const { return weight == bound; }
};

// The code (1-4, 0 for none) the passes give each city of `m` when run as
// maps runs them, on a copy: `m` keeps its labels as they were.
std::vector<int> run_passes(const map& m);

// Places the labels of the most weight on `m`, whose labels must all be
// unplaced, under the rules of `ask`'s model: a label stays on the map,
// overlaps no other label and covers no other city's point, or, when
// unlabelled cities leave the map, no labelled city's point.
// ask.passes must be a valid placement. The result weighs at least as much
// as the passes'; among the placements of its weight it keeps as many
// labels as it can where the passes put them (proven for every group of
// cities weighing 1 solved within the time); and it is maximal: no
// unplaced label has a free position (under the hide-unlabelled model, no
// city left off could come back: its point is under no label and one of
// its positions is free). Everything after the passes, the model
// included, stops at `deadline`; what is left unsolved keeps the passes'
// labels with a bound that needs no solving. `report`, when given, is told
// the progress. Fails only when the placement found breaks the rules or
// the bound, a fault of the optimiser, and then fills *err.
bool optimise(map& m, const labelling& ask, std::chrono::steady_clock::time_point deadline,
              const std::function<void(const progress&)>& report, optimum* out, std::string* err);
