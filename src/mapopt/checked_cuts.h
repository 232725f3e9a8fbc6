// Cuts read off the relaxation's simplex tableau (Gomory's), each kept only
// with a right-hand side that an exact search over the choices of its own
// columns proves, so that a cut the floating-point numbers got wrong can
// never cut a choice away.
#pragma once

#include <CglCutGenerator.hpp>
#include <CglGomory.hpp>
#include <OsiRowCut.hpp>
#include <memory>
#include <span>

#include "mapopt/conflicts.h"
#include "mapopt/watch.h"

// An upper bound on the sum of `coefficient` over the sets of `columns`
// that hold at most one column of each row (`in` is the rows' membership),
// exact when it is above the threshold that *most holds on entry: an exact
// search over at most most_items columns with a positive coefficient.
// False, with *most as it was, when there are more or the search grows
// past its limit.
bool most_over_choices(const set_list& rows, const membership& in, std::span<const int> columns,
                       std::span<const double> coefficient, double* most);

// What a round of checked_gomory's cuts on the relaxation `lp` may take,
// for deciding whether to begin one: CglGomory cannot be stopped once
// asked. It reads a row of the tableau over all rows for each column far
// enough from whole: 5-11 ns per column and row on the benchmark's largest
// groups (0.06 s for 931 columns over 11495 rows, 1.8 s for 3894 over
// 44273). Counted at 20 ns.
double gomory_round_seconds(const OsiSolverInterface& lp);

// Counts of what the checked generator did, shared by its copies.
struct cut_tally {
  long kept = 0;
  long refused = 0;  // too large or too long to check
  long wrong = 0;    // the tableau's right-hand side was below the proven one
};

// CglGomory's cuts for a 0-1 packing problem whose `rows` hold every pair
// of columns that exclude each other. A cut a.x <= b is kept with the
// right-hand side most_over_choices() proves for its columns (plus a
// margin for the rounding of that sum), and only then: the sets it
// searches include every choice that meets the rows, whatever bounds the
// search has fixed, so a kept cut holds for every choice.
class checked_gomory : public CglCutGenerator {
 public:
  // Checking stops, refusing the cuts left, when `watch` says so.
  checked_gomory(const set_list& rows, int columns, solve_watch* watch);
  void generateCuts(const OsiSolverInterface& si, OsiCuts& cs,
                    const CglTreeInfo info = CglTreeInfo()) override;
  // The solver's interface takes ownership of what it asks for.
  CglCutGenerator* clone() const override { return new checked_gomory(*this); }
  bool needsOptimalBasis() const override { return true; }

  std::shared_ptr<cut_tally> tally = std::make_shared<cut_tally>();

 private:
  bool check(OsiRowCut* cut);

  CglGomory gomory_;
  const set_list* rows_;
  solve_watch* watch_;
  std::shared_ptr<const membership> in_;
};
