// The most labels that fit on a map, and a proof of how many that is.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "map.h"

// How far the optimiser has come: told after each group's count, and about
// every tenth of a second while a group solves.
struct progress {
  int groups = 0;  // groups with more than one city
  int solved = 0;  // of them, solved to the optimum or given up on
  int placed = 0;  // labels placed, counting the passes' in groups not solved yet
  int bound = 0;   // no placement has more labels than this
};

struct optimum {
  int placed = 0;  // labels placed
  int bound = 0;   // a proven upper bound on the labels any placement has
  bool optimal() const { return placed == bound; }
};

// The code (1-4, 0 for none) the passes give each city of `m` when run as
// maps runs them, on a copy: `m` keeps its labels as they were.
std::vector<int> run_passes(const map& m);

// Places the most labels on `m`, whose labels must all be unplaced, under
// the rules of used(). `passes[i]` is the code (1-4, 0 for none) the passes
// gave city i, a valid placement. The result places at least as many labels
// as the passes; among the placements with its count it keeps as many
// labels as it can where the passes put them (proven for every group solved
// within the time); and it is maximal, no unplaced label having a free
// position. Everything after the passes, the model included, stops at
// `deadline`; what is left unsolved keeps the passes' labels with a bound
// that needs no solving. `report`, when given,
// is told the progress. Fails only when the placement found breaks the
// rules or the bound, a fault of the optimiser, and then fills *err.
bool optimise(map& m, const std::vector<int>& passes,
              std::chrono::steady_clock::time_point deadline,
              const std::function<void(const progress&)>& report, optimum* out, std::string* err);
