#include "mapopt/packing.h"

#include <CbcHeuristic.hpp>
#include <CbcHeuristicLocal.hpp>
#include <CbcModel.hpp>
#include <CglClique.hpp>
#include <CglOddHole.hpp>
#include <CoinPackedMatrix.hpp>
#include <OsiClpSolverInterface.hpp>
#include <chrono>
#include <cmath>

namespace {

using clock_type = std::chrono::steady_clock;

double seconds_since(clock_type::time_point t) {
  return std::chrono::duration<double>(clock_type::now() - t).count();
}

long weight_of(const packing& p, const std::vector<char>& chosen) {
  long w = 0;
  for (int i = 0; i < p.columns; ++i) {
    if (chosen[static_cast<std::size_t>(i)]) w += p.weight[static_cast<std::size_t>(i)];
  }
  return w;
}

// Whether `chosen` meets every row of `p`.
bool meets(const packing& p, const std::vector<char>& chosen) {
  for (const std::vector<int>& row : p.rows) {
    int n = 0;
    for (int i : row) n += chosen[static_cast<std::size_t>(i)];
    if (n > 1) return false;
  }
  int n = 0;
  for (char c : chosen) n += c;
  return n >= p.at_least;
}

// The largest integer not above a bound the solver computed as `value`,
// allowing for its tolerances: a weight just below an integer counts as it.
long round_down(double value) { return static_cast<long>(std::floor(value + 1e-6)); }

}  // namespace

packing_result solve_packing(const packing& p, double seconds) {
  const clock_type::time_point began = clock_type::now();
  packing_result out;
  out.chosen = p.start;
  out.value = weight_of(p, p.start);
  long total = 0;
  for (int w : p.weight) total += w;
  out.bound = total;
  out.proven = out.value == out.bound;
  if (out.proven || seconds <= 0) return out;

  const auto n = static_cast<std::size_t>(p.columns);
  // The rows as one packed row-ordered matrix of ones.
  std::vector<int> index, begins, length;
  std::vector<double> row_lo, row_hi;
  const auto add_row = [&](const std::vector<int>& row, double lo, double hi) {
    begins.push_back(static_cast<int>(index.size()));
    length.push_back(static_cast<int>(row.size()));
    index.insert(index.end(), row.begin(), row.end());
    row_lo.push_back(lo);
    row_hi.push_back(hi);
  };
  for (const std::vector<int>& row : p.rows) add_row(row, -COIN_DBL_MAX, 1.0);
  if (p.at_least > 0) {
    std::vector<int> all(n);
    for (std::size_t i = 0; i < n; ++i) all[i] = static_cast<int>(i);
    add_row(all, p.at_least, COIN_DBL_MAX);
  }
  const std::vector<double> ones(index.size(), 1.0);
  const CoinPackedMatrix rows(false, p.columns, static_cast<int>(begins.size()),
                              static_cast<CoinBigIndex>(index.size()), ones.data(), index.data(),
                              begins.data(), length.data());
  // The solver minimises, so the weights go in negated.
  std::vector<double> col_lo(n, 0.0), col_hi(n, 1.0), cost(n);
  for (std::size_t i = 0; i < n; ++i) cost[i] = -p.weight[i];

  OsiClpSolverInterface lp;
  lp.messageHandler()->setLogLevel(0);
  lp.getModelPtr()->setRandomSeed(1234567);
  lp.loadProblem(rows, col_lo.data(), col_hi.data(), cost.data(), row_lo.data(), row_hi.data());
  for (int i = 0; i < p.columns; ++i) lp.setInteger(i);
  lp.getModelPtr()->setMaximumWallSeconds(seconds);
  // From all zeros, which meets every row, the primal simplex is the
  // faster one here.
  lp.setHintParam(OsiDoDualInInitial, false, OsiHintDo);
  lp.initialSolve();
  // The relaxation's optimum bounds every choice; one stopped early bounds
  // nothing. A relaxation below a choice in hand is a numerical failure.
  if (lp.isProvenOptimal() && seconds_since(began) < seconds &&
      round_down(-lp.getObjValue()) >= out.value)
    out.bound = std::min(out.bound, round_down(-lp.getObjValue()));
  // A relaxation whose optimum is already a choice needs no search: that
  // choice is taken when it meets the rows and reaches the bound.
  if (out.bound > out.value && lp.isProvenOptimal()) {
    const double* x = lp.getColSolution();
    std::vector<char> chosen(n);
    bool whole = true;
    for (std::size_t i = 0; i < n && whole; ++i) {
      whole = std::abs(x[i] - std::round(x[i])) < 1e-9;
      chosen[i] = x[i] > 0.5 ? 1 : 0;
    }
    if (whole && meets(p, chosen) && weight_of(p, chosen) == out.bound) {
      out.chosen = std::move(chosen);
      out.value = out.bound;
    }
  }
  out.proven = out.value == out.bound;
  const double left = seconds - seconds_since(began);
  if (out.proven || left <= 0 || !lp.isProvenOptimal()) return out;

  CbcModel model(lp);
  model.setLogLevel(0);
  model.messageHandler()->setLogLevel(0);
  model.setNumberThreads(0);
  model.setRandomSeed(1234567);
  model.setUseElapsedTime(true);
  model.setMaximumSeconds(left);
  // Strong branching costs more here than the nodes it saves: off, small
  // groups are proven about a third faster.
  model.setNumberStrong(0);

  // Cuts that only combine the rows' own structure: cliques of the
  // exclusion graph and its odd cycles, which a packing's relaxation
  // misses most. Cuts from the relaxation's numbers (Gomory's among them)
  // were left out: on large groups they lost all precision, and a cut
  // that is off can cut away the optimum.
  CglClique clique;
  clique.setStarCliqueReport(false);
  clique.setRowCliqueReport(false);
  CglOddHole odd_hole;
  odd_hole.setMinimumViolation(0.005);
  odd_hole.setMinimumViolationPer(0.00002);
  odd_hole.setMaximumEntries(200);
  model.addCutGenerator(&clique, -1, "clique");
  model.addCutGenerator(&odd_hole, -1, "odd-hole");
  CbcRounding rounding(model);
  model.addHeuristic(&rounding);
  CbcHeuristicLocal local(model);
  model.addHeuristic(&local);

  std::vector<double> start(n);
  for (std::size_t i = 0; i < n; ++i) start[i] = p.start[i] ? 1.0 : 0.0;
  model.setBestSolution(start.data(), p.columns, -static_cast<double>(out.value), true);
  model.branchAndBound();
  const bool stopped =
      model.status() != 0 || model.isSecondsLimitReached() || seconds_since(began) >= seconds;

  // The solver's answer is taken only when it meets the rows.
  long found = -1;
  if (const double* best = model.bestSolution(); best != nullptr) {
    std::vector<char> chosen(n);
    for (std::size_t i = 0; i < n; ++i) chosen[i] = best[i] > 0.5 ? 1 : 0;
    if (meets(p, chosen)) {
      found = weight_of(p, chosen);
      if (found > out.value) {
        out.chosen = std::move(chosen);
        out.value = found;
      }
    }
  }
  if (!stopped && model.isProvenOptimal() && found == out.value) {
    out.bound = out.value;
  } else {
    // The solver's best possible is the better of the bound left on its
    // tree and its best choice, and after a stop the tree's part may never
    // have been computed: only a bound above every choice in hand is the
    // tree's. Otherwise the relaxation's bound stands.
    const double possible = model.getBestPossibleObjValue();
    if (std::isfinite(possible) && round_down(-possible) > out.value)
      out.bound = std::min(out.bound, round_down(-possible));
  }
  // Bounds below a choice in hand would be the solver's numerical failure.
  if (out.bound < out.value) out.bound = total;
  out.proven = out.value == out.bound;
  return out;
}
