// A bound on a 0-1 problem's optimum read off a relaxation's duals and
// computed exactly, so that it holds whatever the solver's tolerances: at
// totals of 10^13 a relaxation's value, rounded with a fixed tolerance,
// proves nothing.
#pragma once

#include <OsiSolverInterface.hpp>
#include <cstdint>
#include <span>
#include <vector>

// An upper bound on w.x over the 0-1 points x that meet the rows and the
// column bounds of `lp`, which minimises -w.x. For any row duals y, each
// of the sign that its row's finite side allows, w.x <= sum_r y_r b_r +
// sum_j max(l_j d_j, u_j d_j), with d = w - A^T y, b_r that finite side
// and [l_j, u_j] column j's bounds, 0 or 1. The duals are the solver's,
// rounded to multiples of 2^-24, which keeps the bound tight; every
// product and sum is then taken in 128-bit integers, each rounded the way
// that keeps the bound above the truth. Rows whose coefficients a product
// could not hold exactly are given the dual 0, which is always allowed.
std::int64_t safe_bound(const OsiSolverInterface& lp, std::span<const std::int64_t> w);

// safe_bound() with its parts, in units of 2^-24: `total` the sum it
// rounds down, and each column's reduced weight d_j rounded up. Fixing a
// column against its term changes the sum by exactly that term: so where
// a column at 0 with d_j < 0 brings total + d_j, or one at 1 with d_j > 0
// brings total - d_j, to a bound no more than a choice in hand, the column
// can be fixed where it is.
struct dual_bound {
  static constexpr int scale = 24;
  __int128 total = 0;
  std::vector<__int128> reduced;
  std::int64_t bound() const;
  // The bound with the total changed by `by`.
  std::int64_t bound_with(__int128 by) const;
};
dual_bound safe_dual_bound(const OsiSolverInterface& lp, std::span<const std::int64_t> w);
