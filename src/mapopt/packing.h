// A 0-1 packing problem solved with COIN-OR CBC: choose columns, at most
// one from each row, first of the most weight and then, among choices of
// that weight, as many preferred ones as possible.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "mapopt/conflicts.h"

struct packing {
  int columns = 0;
  // Each: at most one of these columns. Every pair of columns that may
  // not both be chosen shares a row, which the checked cuts rely on.
  set_list rows;
  // Each city's columns, where the problem knows its cities: at most one
  // of each is chosen. Where none is given, nothing is known of them.
  set_list cities;
  // A choice that meets the rows, to start from.
  std::vector<char> start;
  // The columns to keep, second to the weight.
  std::vector<char> prefer;
  // Each column's weight, not negative; empty when every column weighs 1.
  std::vector<std::int64_t> weight;
  // A bound on the weight of any choice known beforehand, or -1.
  std::int64_t most = -1;
};

// What a solve did, for measuring it.
struct packing_stats {
  double relaxation = 0;                  // the count's relaxation over the rows given
  double strengthened = 0;                // and after the checked cuts
  int rounds = 0;                         // of checked cuts at the root
  long cuts = 0, refused = 0, wrong = 0;  // cuts kept, refused, kept with a right-hand side raised
  int nodes = 0;                          // of CBC's search, both stages
  double count_seconds = 0, preferred_seconds = 0;
};

struct packing_result {
  std::vector<char> chosen;  // the best choice found, at least as good as start
  std::int64_t count = 0;    // its weight: its columns when every column weighs 1
  // No choice weighs more than this: proven, an integer. Equal to count
  // when proven.
  std::int64_t bound = 0;
  bool proven = false;  // count is the most
  // Among the choices of weight `count`, none has more preferred ones.
  bool best_kept = false;
  packing_stats stats;
};

// Solves one packing problem in one thread with fixed seeds, its stages
// each by a deadline (wall clock). A stage stopped by its deadline is never
// proven, whatever it found. Never fails: without any help from the solver
// the result is the start with the bound the columns' weight. Where
// columns weigh other than 1, every bound rests on exact arithmetic
// (safe_bound.h), and a search of its own proves the weight's optimum, as
// it does the count's where the rows are dense.
class packing_solver {
 public:
  explicit packing_solver(const packing& p);
  ~packing_solver();
  packing_solver(packing_solver&&) noexcept;
  packing_solver& operator=(packing_solver&&) noexcept;

  // More weight than the start, fast and without proof: trades of one
  // chosen column for two, or with weights the heaviest first, then on a
  // problem of 1000 columns or more the local search (local_search.h).
  // It and the relaxations of a large problem's regions stop at the
  // deadline.
  void more_columns(std::chrono::steady_clock::time_point deadline);
  // The relaxation's bound, and a choice rounded from it (and, as in
  // more_columns(), improved by the local search), where the deadline lets
  // the relaxation end: most_columns() goes on from there.
  void relax(std::chrono::steady_clock::time_point deadline);
  // The most weight.
  void most_columns(std::chrono::steady_clock::time_point deadline);
  // With the weight proven, the most preferred columns among choices of
  // that weight, starting from what most_columns() learnt; nothing when the
  // weight is not proven.
  void most_preferred(std::chrono::steady_clock::time_point deadline);
  // The best found so far, with the count's bound as proven so far while
  // most_columns() runs.
  const packing_result& result() const;
  // `tick` is called about every tenth of a second while a stage solves.
  void on_progress(std::function<void()> tick);

 private:
  struct state;
  std::unique_ptr<state> s_;
};
