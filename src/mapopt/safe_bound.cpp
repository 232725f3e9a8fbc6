#include "mapopt/safe_bound.h"

#include <CoinPackedMatrix.hpp>
#include <cmath>
#include <limits>
#include <vector>

namespace {

using wide = __int128;

// The duals' unit, 2^-scale: a dual of a weight's size, up to 2^30, stays
// within 2^54 units.
constexpr int scale = dual_bound::scale;
// Duals and coefficients beyond these are left out (dual 0): within them a
// product of a dual's units and a coefficient's 53-bit mantissa, shifted
// by its exponent, stays within 2^54 + 53 + 20 bits.
constexpr double largest_dual = 1e11;
constexpr double largest_coefficient = 1048576;  // 2^20

// floor(units * a) for a dual of `units` 2^-scale and a coefficient a,
// or its ceiling when `up`, exactly: a is m 2^e with m a 53-bit integer.
wide times(wide units, double a, bool up) {
  int e = 0;
  const double f = std::frexp(a, &e);  // a = f 2^e, 0.5 <= |f| < 1
  const auto m = static_cast<std::int64_t>(std::ldexp(f, 53));
  e -= 53;
  wide v = units * m;
  if (e >= 0) return v << e;
  const int s = -e;
  if (s >= 120) return v > 0 ? (up ? 1 : 0) : (v < 0 ? (up ? 0 : -1) : 0);
  // An arithmetic shift rounds towards minus infinity.
  return up ? -((-v) >> s) : v >> s;
}

}  // namespace

std::int64_t dual_bound::bound_with(__int128 by) const {
  const wide b = (total + by) >> scale;  // rounds down, as a bound on integers may
  constexpr wide most = std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(b > most ? most : b);
}

std::int64_t dual_bound::bound() const { return bound_with(0); }

std::int64_t safe_bound(const OsiSolverInterface& lp, std::span<const std::int64_t> w) {
  return safe_dual_bound(lp, w).bound();
}

dual_bound safe_dual_bound(const OsiSolverInterface& lp, std::span<const std::int64_t> w) {
  const int rows = lp.getNumRows(), columns = lp.getNumCols();
  const double* price = lp.getRowPrice();
  const double *row_lo = lp.getRowLower(), *row_hi = lp.getRowUpper();
  const double *col_lo = lp.getColLower(), *col_hi = lp.getColUpper();
  const double infinity = lp.getInfinity();
  const CoinPackedMatrix* by_row = lp.getMatrixByRow();
  dual_bound out;
  std::vector<wide>& reduced = out.reduced;
  reduced.resize(static_cast<std::size_t>(columns));
  for (int j = 0; j < columns; ++j)
    reduced[static_cast<std::size_t>(j)] = static_cast<wide>(w[static_cast<std::size_t>(j)])
                                           << scale;
  wide& total = out.total;
  for (int r = 0; r < rows; ++r) {
    // The solver minimises -w.x: the dual of the maximum is minus its price.
    const double y = -price[r];
    const double side = y > 0 ? row_hi[r] : row_lo[r];
    if (y == 0 || !std::isfinite(y) || std::abs(y) > largest_dual || std::abs(side) >= infinity ||
        std::abs(side) > largest_coefficient)
      continue;
    const CoinShallowPackedVector row = by_row->getVector(r);
    const int* index = row.getIndices();
    const double* a = row.getElements();
    bool usable = true;
    for (int k = 0; k < row.getNumElements() && usable; ++k)
      usable = std::isfinite(a[k]) && std::abs(a[k]) <= largest_coefficient;
    if (!usable) continue;
    const wide units = static_cast<wide>(std::llround(std::ldexp(y, scale)));
    if (units == 0) continue;
    total += times(units, side, true);
    for (int k = 0; k < row.getNumElements(); ++k)
      reduced[static_cast<std::size_t>(index[k])] -= times(units, a[k], false);
  }
  for (int j = 0; j < columns; ++j) {
    const wide d = reduced[static_cast<std::size_t>(j)];
    const bool at_least_one = col_lo[j] > 0.5, at_most_one = col_hi[j] > 0.5;
    if (at_least_one) {
      total += d;
    } else if (at_most_one && d > 0) {
      total += d;
    }
  }
  return out;
}
