// Rows of a relaxation kept out of the solver until a solution breaks one,
// so that it solves a smaller problem: at an optimum that breaks none of
// them it is the optimum over all rows. Every row holds for every choice,
// so a relaxation over some of them still bounds every choice, and
// safe_bound() reads whatever rows the solver holds.
#pragma once

#include <CoinPackedMatrix.hpp>
#include <OsiClpSolverInterface.hpp>
#include <vector>

class row_pool {
 public:
  // Takes out of `lp` the rows not marked in `keep`, one mark a row.
  // Forgets any rows set aside before.
  void set_aside(OsiClpSolverInterface& lp, const std::vector<char>& keep);
  // Puts back, after lp's rows, those set aside that its solution breaks
  // by more than `by`; how many.
  int put_back_broken(OsiClpSolverInterface& lp, double by);
  // Gives `lp` the rows set_aside() found, in their order, then the rows
  // added to it since, keeping the basis: a row never put back is basic.
  void restore(OsiClpSolverInterface& lp);
  // The rows out of the solver.
  int aside() const { return aside_; }
  // Whether the solver's rows are not those set_aside() found, in order.
  bool moved() const { return !at_.empty(); }

 private:
  CoinPackedMatrix rows_;  // the rows set_aside() found
  std::vector<double> lo_, hi_;
  std::vector<int> at_;  // each of them's index in the solver, or -1 while set aside
  int aside_ = 0;
};
