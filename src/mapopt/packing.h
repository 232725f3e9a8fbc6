// A 0-1 packing problem solved with COIN-OR CBC: choose columns, at most
// one from each row, to make the weight of the chosen ones as large as
// possible.
#pragma once

#include <vector>

struct packing {
  int columns = 0;
  std::vector<std::vector<int>> rows;  // each: at most one of these columns
  std::vector<int> weight;             // per column, 0 or more
  // When above 0: at least this many columns must be chosen.
  int at_least = 0;
  // A choice that meets the rows (and at_least), to start from.
  std::vector<char> start;
};

struct packing_result {
  std::vector<char> chosen;  // the best choice found, at least as good as start
  long value = 0;            // its weight
  // No choice weighs more than this: the solver's proven bound, rounded down
  // since weights are integers. Equal to value when proven.
  long bound = 0;
  bool proven = false;  // value is the optimum
};

// Solves `p` in one thread with a fixed seed, giving up after `seconds`
// (wall clock). A solve stopped by that limit is never proven, whatever it
// found. Never fails: without any help from the solver the result is the
// start with the bound the weight of all columns.
packing_result solve_packing(const packing& p, double seconds);
