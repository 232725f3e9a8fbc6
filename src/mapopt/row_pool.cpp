/*
 * Shrinks a linear program by deleting rows from the solver while holding a full copy of them,
 * then appends the broken ones after a solve and finally rebuilds the whole row list. One index
 * per original row, its place in the solver or -1, ties the three steps together. Between the
 * first step and the last, other code may append rows to the solver but must not delete or reorder
 * them, or those indices point at the wrong rows.
 */
#include "mapopt/row_pool.h"

#include <CoinWarmStartBasis.hpp>
#include <memory>
#include <numeric>

namespace {

// Appends the rows `which` of `rows`, with their sides, to lp.
void append(OsiClpSolverInterface& lp, const CoinPackedMatrix& rows, const double* lo,
            const double* hi, const std::vector<int>& which) {
  if (which.empty()) return;
  const int* index = rows.getIndices();
  const double* element = rows.getElements();
  const CoinBigIndex* start = rows.getVectorStarts();
  const int* length = rows.getVectorLengths();
  // Holds one entry more than there are rows: lengths 2 and 3 give 0, 2, 5.
  std::vector<CoinBigIndex> starts{0};
  std::vector<int> columns;
  std::vector<double> elements, row_lo, row_hi;
  for (int r : which) {
    const CoinBigIndex b = start[r], e = b + length[r];
    columns.insert(columns.end(), index + b, index + e);
    elements.insert(elements.end(), element + b, element + e);
    starts.push_back(static_cast<CoinBigIndex>(columns.size()));
    row_lo.push_back(lo[r]);
    row_hi.push_back(hi[r]);
  }
  lp.addRows(static_cast<int>(which.size()), starts.data(), columns.data(), elements.data(),
             row_lo.data(), row_hi.data());
}

}  // namespace

void row_pool::set_aside(OsiClpSolverInterface& lp, const std::vector<char>& keep) {
  const int m = lp.getNumRows();
  // A deep copy, since deleting rows below changes the solver's own matrix and sides.
  rows_ = *lp.getMatrixByRow();
  lo_.assign(lp.getRowLower(), lp.getRowLower() + m);
  hi_.assign(lp.getRowUpper(), lp.getRowUpper() + m);
  at_.assign(static_cast<std::size_t>(m), -1);
  std::vector<int> out;
  int kept = 0;
  for (int r = 0; r < m; ++r) {
    if (keep[static_cast<std::size_t>(r)]) {
      // Deletion closes the gaps, so a kept row's new index is the number kept before it: marks 1,
      // 0, 1 give 0, -1, 1.
      at_[static_cast<std::size_t>(r)] = kept++;
    } else {
      out.push_back(r);
    }
  }
  aside_ = static_cast<int>(out.size());
  // With nothing taken out the pool goes back to empty, so moved() is false and restore() does
  // nothing.
  if (out.empty()) {
    *this = row_pool{};
    return;
  }
  lp.deleteRows(aside_, out.data());
}

int row_pool::put_back_broken(OsiClpSolverInterface& lp, double by) {
  if (aside_ == 0) return 0;
  const double* x = lp.getColSolution();
  const int* index = rows_.getIndices();
  const double* element = rows_.getElements();
  const CoinBigIndex* start = rows_.getVectorStarts();
  const int* length = rows_.getVectorLengths();
  std::vector<int> broken;
  int next = lp.getNumRows();
  for (std::size_t r = 0; r < at_.size(); ++r) {
    if (at_[r] >= 0) continue;
    double activity = 0;
    for (CoinBigIndex k = start[r]; k < start[r] + length[r]; ++k)
      activity += element[k] * x[index[k]];
    // With an upper side of 1 and `by` 0.01, an activity of 1.005 stays out and 1.5 comes back.
    if (activity <= hi_[r] + by) continue;
    broken.push_back(static_cast<int>(r));
    // Must follow the order in which append() adds them: with 5 rows in the solver, the first two
    // broken become 5 and 6.
    at_[r] = next++;
  }
  append(lp, rows_, lo_.data(), hi_.data(), broken);
  aside_ -= static_cast<int>(broken.size());
  return static_cast<int>(broken.size());
}

void row_pool::restore(OsiClpSolverInterface& lp) {
  if (!moved()) return;
  const int n = lp.getNumCols();
  const int now = lp.getNumRows();
  const int found = static_cast<int>(at_.size());
  std::vector<char> pooled(static_cast<std::size_t>(now), 0);
  for (int at : at_) {
    if (at >= 0) pooled[static_cast<std::size_t>(at)] = 1;
  }
  // Rows no index points at came from elsewhere since set_aside().
  std::vector<int> added;
  for (int r = 0; r < now; ++r) {
    if (!pooled[static_cast<std::size_t>(r)]) added.push_back(r);
  }
  // Copied before the deletion below, which would invalidate the solver's arrays.
  const CoinPackedMatrix rows_now = *lp.getMatrixByRow();
  const std::vector<double> lo_now(lp.getRowLower(), lp.getRowLower() + now);
  const std::vector<double> hi_now(lp.getRowUpper(), lp.getRowUpper() + now);
  const std::unique_ptr<CoinWarmStart> held(lp.getWarmStart());
  const auto* basis_now = dynamic_cast<const CoinWarmStartBasis*>(held.get());
  // A row out of the solver binds nothing, so its slack is basic; this also keeps one basic
  // variable per row.
  const auto status_of = [&](int r) {
    return r >= 0 && basis_now != nullptr ? basis_now->getArtifStatus(r)
                                          : CoinWarmStartBasis::basic;
  };
  CoinWarmStartBasis basis;
  basis.setSize(n, found + static_cast<int>(added.size()));
  for (int j = 0; j < n; ++j) {
    basis.setStructStatus(
        j, basis_now != nullptr ? basis_now->getStructStatus(j) : CoinWarmStartBasis::atLowerBound);
  }
  for (int r = 0; r < found; ++r)
    basis.setArtifStatus(r, status_of(at_[static_cast<std::size_t>(r)]));
  for (std::size_t k = 0; k < added.size(); ++k)
    basis.setArtifStatus(found + static_cast<int>(k), status_of(added[k]));
  std::vector<int> all(static_cast<std::size_t>(now));
  std::iota(all.begin(), all.end(), 0);
  // Rows put back sit behind the kept ones, so the first order is regained by emptying the solver
  // and adding all anew.
  lp.deleteRows(now, all.data());
  all.resize(static_cast<std::size_t>(found));
  std::iota(all.begin(), all.end(), 0);
  append(lp, rows_, lo_.data(), hi_.data(), all);
  append(lp, rows_now, lo_now.data(), hi_now.data(), added);
  // Set last, as the basis is sized for the rebuilt rows.
  lp.setWarmStart(&basis);
  *this = row_pool{};
}
