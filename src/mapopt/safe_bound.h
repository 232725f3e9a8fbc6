// A bound on a 0-1 problem's optimum read off a relaxation's duals and
// computed exactly, so that it holds whatever the solver's tolerances: at
// totals of 10^13 a relaxation's value, rounded with a fixed tolerance,
// proves nothing.
#pragma once

#include <OsiSolverInterface.hpp>
#include <cstdint>
#include <span>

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
