#include "mapopt/packing.h"

#include <CbcHeuristic.hpp>
#include <CbcModel.hpp>
#include <CglPreProcess.hpp>
#include <CoinPackedMatrix.hpp>
#include <OsiClpSolverInterface.hpp>
#include <OsiCuts.hpp>
#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>

#include "mapopt/checked_cuts.h"
#include "mapopt/search.h"

namespace {

using clock_type = std::chrono::steady_clock;

// Solver settings, each with the measurement that chose it
// (docs/mapopt.md has the figures).
//
// Rounds of checked cuts at the root, and the least gain in the bound over
// four rounds that keeps them going: on the largest groups the bound closes
// within 3 to 8 rounds, and later rounds gain nothing.
constexpr int most_rounds = 50;
constexpr double least_gain = 0.1;
// Columns a window of the preferred stage's search may hold: 64 took the
// group of 6326 positions to 1582 preferred labels in 0.5 s, 96 to 1585
// (its optimum) but in 3.5 s.
constexpr int window = 64;
// The seeds of CBC and CLP: any fixed number makes runs alike.
constexpr int seed = 1234567;

// The largest integer not above a bound the solver computed as `value`,
// allowing for its tolerances: a weight just below an integer counts as it.
long round_down(double value) { return static_cast<long>(std::floor(value + 1e-6)); }

}  // namespace

// One problem through both stages: the relaxation, strengthened by checked
// cuts, then CBC's search when the relaxation does not settle the stage.
// The relaxation and its cuts carry over from the count to the preferred
// columns, which only choices of the count found can hold.
struct packing_solver::state {
  explicit state(const packing& problem) : p(problem) {}

  double left() const {
    return std::chrono::duration<double>(deadline - clock_type::now()).count();
  }
  bool settled() const { return value >= bound; }
  long weight_of(const std::vector<char>& chosen) const;
  bool meets(const std::vector<char>& chosen) const;
  void offer(std::vector<char> chosen);
  void start_stage(std::vector<int> weights, int least);
  void take_relaxation_bound();
  void load_relaxation();
  void aim_at_preferred();
  void round_relaxation();
  void strengthen();
  void branch();
  void branch_preprocessed();
  void solve_stage();

  const packing& p;
  clock_type::time_point deadline;
  packing_result out;
  // The stage's weights, the least count its choices keep, the weight of
  // the best choice in hand (out.chosen) and the stage's proven bound.
  std::vector<int> weight;
  int at_least = 0;
  long value = 0, bound = 0;
  OsiClpSolverInterface lp;
  bool loaded = false;
  std::optional<exclusions> near;  // for the heuristics, made when first needed
};

long packing_solver::state::weight_of(const std::vector<char>& chosen) const {
  long w = 0;
  for (int i = 0; i < p.columns; ++i) {
    if (chosen[static_cast<std::size_t>(i)]) w += weight[static_cast<std::size_t>(i)];
  }
  return w;
}

// Whether `chosen` meets every row of the problem and the stage's count.
bool packing_solver::state::meets(const std::vector<char>& chosen) const {
  for (std::size_t r = 0; r < p.rows.size(); ++r) {
    int n = 0;
    for (int i : p.rows[r]) n += chosen[static_cast<std::size_t>(i)];
    if (n > 1) return false;
  }
  int n = 0;
  for (char c : chosen) n += c;
  return n >= at_least;
}

// Keeps `chosen` when it meets the rows and is better than what is in hand.
void packing_solver::state::offer(std::vector<char> chosen) {
  if (!meets(chosen)) return;
  const long w = weight_of(chosen);
  if (w <= value) return;
  out.chosen = std::move(chosen);
  value = w;
}

void packing_solver::state::start_stage(std::vector<int> weights, int least) {
  weight = std::move(weights);
  at_least = least;
  value = weight_of(out.chosen);
  bound = std::accumulate(weight.begin(), weight.end(), 0L);
}

// The relaxation's optimum bounds every choice; one stopped early bounds
// nothing. A relaxation below a choice in hand is a numerical failure.
void packing_solver::state::take_relaxation_bound() {
  if (!lp.isProvenOptimal() || left() <= 0) return;
  const long b = round_down(-lp.getObjValue());
  if (b >= value) bound = std::min(bound, b);
}

void packing_solver::state::load_relaxation() {
  const auto n = static_cast<std::size_t>(p.columns);
  std::vector<int> index(p.rows.items), begins, length;
  std::vector<double> row_lo(p.rows.size(), -COIN_DBL_MAX), row_hi(p.rows.size(), 1.0);
  for (std::size_t r = 0; r < p.rows.size(); ++r) {
    begins.push_back(static_cast<int>(r == 0 ? 0 : p.rows.ends[r - 1]));
    length.push_back(static_cast<int>(p.rows[r].size()));
  }
  if (at_least > 0) {
    begins.push_back(static_cast<int>(index.size()));
    length.push_back(p.columns);
    for (int i = 0; i < p.columns; ++i) index.push_back(i);
    row_lo.push_back(at_least);
    row_hi.push_back(COIN_DBL_MAX);
  }
  const std::vector<double> ones(index.size(), 1.0);
  const CoinPackedMatrix rows(false, p.columns, static_cast<int>(begins.size()),
                              static_cast<CoinBigIndex>(index.size()), ones.data(), index.data(),
                              begins.data(), length.data());
  // The solver minimises, so the weights go in negated.
  std::vector<double> col_lo(n, 0.0), col_hi(n, 1.0), cost(n);
  for (std::size_t i = 0; i < n; ++i) cost[i] = -weight[i];
  lp.messageHandler()->setLogLevel(0);
  lp.getModelPtr()->setRandomSeed(seed);
  lp.loadProblem(rows, col_lo.data(), col_hi.data(), cost.data(), row_lo.data(), row_hi.data());
  for (int i = 0; i < p.columns; ++i) lp.setInteger(i);
  lp.getModelPtr()->setMaximumWallSeconds(left());
  // From all zeros, which meets every row, the primal simplex is the
  // faster one here.
  lp.setHintParam(OsiDoDualInInitial, false, OsiHintDo);
  lp.initialSolve();
  loaded = true;
}

// Turns the count's relaxation to the preferred columns. For a choice x
// meeting the rows and cuts, the relaxation's duals give count(x) <= z -
// sum over columns at 0 of d_j x_j - sum over columns at 1 of |d_j| (1 -
// x_j) - sum over rows of |y_r| times the row's slack, every term not
// negative (z the relaxation's value, d_j the reduced costs, y_r the row
// duals). A choice of the count found keeps the sum of those terms to z -
// count: a column whose |d_j| exceeds that stays at its bound, and a row
// whose |y_r| exceeds it holds a chosen column. Kept to a margin above
// the solver's tolerances.
void packing_solver::state::aim_at_preferred() {
  const double gap = -lp.getObjValue() - static_cast<double>(out.count) + 1e-6;
  const double* d = lp.getReducedCost();
  const double* x = lp.getColSolution();
  const double* y = lp.getRowPrice();
  for (int r = 0; r < static_cast<int>(p.rows.size()); ++r) {
    if (std::abs(y[r]) > gap) lp.setRowLower(r, 1.0);
  }
  for (int i = 0; i < p.columns; ++i) {
    const auto u = static_cast<std::size_t>(i);
    if (x[u] < 1e-9 && d[u] > gap) {
      lp.setColUpper(i, 0.0);
    } else if (x[u] > 1 - 1e-9 && -d[u] > gap) {
      lp.setColLower(i, 1.0);
    }
    lp.setObjCoeff(i, -weight[u]);
  }
  std::vector<int> all(static_cast<std::size_t>(p.columns));
  std::iota(all.begin(), all.end(), 0);
  const std::vector<double> ones_row(all.size(), 1.0);
  lp.addRow(p.columns, all.data(), ones_row.data(), static_cast<double>(at_least), COIN_DBL_MAX);
  lp.getModelPtr()->setMaximumWallSeconds(left());
  lp.resolve();
}

// A choice read off the relaxation: its columns by value, the preferred
// first among equals, each taken when it fits; then improved by trades.
void packing_solver::state::round_relaxation() {
  if (!near) near.emplace(p.rows, p.columns);
  const double* x = lp.getColSolution();
  std::vector<int> order(static_cast<std::size_t>(p.columns));
  std::iota(order.begin(), order.end(), 0);
  const auto key = [&](int i) {
    const auto u = static_cast<std::size_t>(i);
    return std::round(x[u] * 1e6) + 0.5 * p.prefer[u];
  };
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return key(a) > key(b); });
  std::vector<char> chosen(static_cast<std::size_t>(p.columns), 0);
  fill_greedily(*near, order, &chosen);
  improve_by_swaps(*near, p.prefer, 1000000, &chosen);
  offer(std::move(chosen));
}

// Rounds of checked cuts on the relaxation, until it settles the stage,
// no cut is found, the bound stops moving or the time runs out.
void packing_solver::state::strengthen() {
  checked_gomory cuts(p.rows, p.columns);
  double before = -lp.getObjValue();
  for (int r = 0; r < most_rounds && lp.isProvenOptimal() && !settled() && left() > 0; ++r) {
    OsiCuts found;
    cuts.generateCuts(lp, found);
    if (found.sizeRowCuts() == 0) break;
    lp.applyCuts(found);
    lp.getModelPtr()->setMaximumWallSeconds(left());
    lp.resolve();
    take_relaxation_bound();
    round_relaxation();
    if (r % 4 == 3) {
      if (before + lp.getObjValue() < least_gain) break;
      before = -lp.getObjValue();
    }
  }
}

// CBC's search from the strengthened relaxation, with the best choice in
// hand as its incumbent.
void packing_solver::state::branch() {
  CbcModel model(lp);
  model.setLogLevel(0);
  model.messageHandler()->setLogLevel(0);
  model.setNumberThreads(0);
  model.setRandomSeed(seed);
  model.setUseElapsedTime(true);
  model.setMaximumSeconds(left());
  // Strong branching costs more here than the nodes it saves.
  model.setNumberStrong(0);
  // At every node: 6 nodes and 2.0 s for the count of the group of 12188
  // positions, against 18 nodes and 2.6 s at the root only.
  checked_gomory gomory(p.rows, p.columns);
  model.addCutGenerator(&gomory, 1, "gomory");
  CbcRounding rounding(model);
  model.addHeuristic(&rounding);
  const auto n = static_cast<std::size_t>(p.columns);
  std::vector<double> start(n);
  for (std::size_t i = 0; i < n; ++i) start[i] = out.chosen[i] ? 1.0 : 0.0;
  model.setBestSolution(start.data(), p.columns, -static_cast<double>(value), true);
  model.branchAndBound();
  const bool stopped = model.status() != 0 || model.isSecondsLimitReached() || left() <= 0;
  // The solver's answer is taken only when it meets the rows.
  long found = -1;
  if (const double* best = model.bestSolution(); best != nullptr) {
    std::vector<char> chosen(n);
    for (std::size_t i = 0; i < n; ++i) chosen[i] = best[i] > 0.5 ? 1 : 0;
    if (meets(chosen)) found = weight_of(chosen);
    offer(std::move(chosen));
  }
  if (!stopped && model.isProvenOptimal() && found == value) {
    bound = value;
    return;
  }
  // The solver's best possible is the better of the bound left on its
  // tree and its best choice, and after a stop the tree's part may never
  // have been computed: only a bound above every choice in hand is the
  // tree's. Otherwise the relaxation's bound stands.
  const double possible = model.getBestPossibleObjValue();
  if (std::isfinite(possible) && round_down(-possible) > value)
    bound = std::min(bound, round_down(-possible));
}

// CBC's search on the relaxation after CglPreProcess has strengthened its
// rows and fixed what its probing shows, with the best choice in hand as the
// incumbent. For the preferred columns, whose rows the count's duals have
// made equalities: its probing settles most of them.
void packing_solver::state::branch_preprocessed() {
  CglPreProcess pre;
  pre.messageHandler()->setLogLevel(0);
  pre.setTimeLimit(left(), true);
  OsiSolverInterface* small = pre.preProcess(lp, false, 10);
  if (small == nullptr || left() <= 0) return;
  const int* original = pre.originalColumns();
  CbcModel model(*small);
  model.setLogLevel(0);
  model.messageHandler()->setLogLevel(0);
  model.setNumberThreads(0);
  model.setRandomSeed(seed);
  model.setUseElapsedTime(true);
  model.setMaximumSeconds(left());
  model.setNumberStrong(0);
  CbcRounding rounding(model);
  model.addHeuristic(&rounding);
  const int m = small->getNumCols();
  std::vector<double> start(static_cast<std::size_t>(m));
  for (int k = 0; k < m; ++k)
    start[static_cast<std::size_t>(k)] =
        out.chosen[static_cast<std::size_t>(original[k])] ? 1.0 : 0.0;
  model.setBestSolution(start.data(), m, -static_cast<double>(value), true);
  model.branchAndBound();
  const bool stopped = model.status() != 0 || model.isSecondsLimitReached() || left() <= 0;
  long found = -1;
  if (const double* best = model.bestSolution(); best != nullptr) {
    OsiSolverInterface* solved = model.solver();
    solved->setColSolution(best);
    pre.postProcess(*solved);
    const double* x = lp.getColSolution();
    std::vector<char> chosen(static_cast<std::size_t>(p.columns));
    for (std::size_t i = 0; i < chosen.size(); ++i) chosen[i] = x[i] > 0.5 ? 1 : 0;
    if (meets(chosen)) found = weight_of(chosen);
    offer(std::move(chosen));
  }
  if (!stopped && model.isProvenOptimal() && found == value) bound = value;
}

void packing_solver::state::solve_stage() {
  if (settled() || left() <= 0 || !lp.isProvenOptimal()) return;
  take_relaxation_bound();
  round_relaxation();
  // The preferred stage's rounds gained little: 2106.7 to 2103.5 on a
  // group whose optimum is 2091, where CglPreProcess settles it.
  if (!settled() && at_least == 0) strengthen();
  if (!settled() && left() > 0 && lp.isProvenOptimal()) {
    if (at_least > 0) {
      branch_preprocessed();
    } else {
      branch();
    }
  }
}

packing_solver::packing_solver(const packing& p) : s_(std::make_unique<state>(p)) {
  s_->out.chosen = p.start;
}
packing_solver::~packing_solver() = default;
packing_solver::packing_solver(packing_solver&&) noexcept = default;
packing_solver& packing_solver::operator=(packing_solver&&) noexcept = default;

const packing_result& packing_solver::result() const { return s_->out; }

void packing_solver::most_columns(std::chrono::steady_clock::time_point deadline) {
  state& s = *s_;
  s.deadline = deadline;
  s.start_stage(std::vector<int>(static_cast<std::size_t>(s.p.columns), 1), 0);
  if (!s.settled() && s.left() > 0) {
    s.load_relaxation();
    s.solve_stage();
  }
  // Bounds below a choice in hand would be the solver's numerical failure.
  if (s.bound < s.value) s.bound = s.p.columns;
  s.out.count = s.value;
  s.out.bound = s.bound;
  s.out.proven = s.value == s.bound;
}

void packing_solver::most_preferred(std::chrono::steady_clock::time_point deadline) {
  state& s = *s_;
  if (!s.out.proven) return;
  s.deadline = deadline;
  std::vector<int> weights(s.p.prefer.begin(), s.p.prefer.end());
  s.start_stage(std::move(weights), static_cast<int>(s.out.count));
  if (s.settled()) {
    s.out.best_kept = true;
    return;
  }
  if (!s.near) s.near.emplace(s.p.rows, s.p.columns);
  std::vector<char> traded = s.out.chosen;
  improve_by_swaps(*s.near, s.p.prefer, 1000000, &traded);
  // Windows around the preferred columns left out, weighed so that a
  // window's count comes first: window + 1 for a column, one more for a
  // preferred one.
  std::vector<double> w(s.p.prefer.size());
  std::vector<int> seeds;
  for (std::size_t i = 0; i < w.size(); ++i) {
    w[i] = window + 1 + s.p.prefer[i];
    if (s.p.prefer[i] && !traded[i]) seeds.push_back(static_cast<int>(i));
  }
  improve_by_windows(*s.near, w, seeds, window, &traded);
  s.offer(std::move(traded));
  if (s.settled() || s.left() <= 0) {
    s.out.best_kept = s.settled();
    return;
  }
  if (s.loaded && s.lp.isProvenOptimal()) {
    s.aim_at_preferred();
  } else {
    s.load_relaxation();
  }
  s.solve_stage();
  if (s.bound < s.value) s.bound = s.value + 1;
  s.out.best_kept = s.value == s.bound;
}
