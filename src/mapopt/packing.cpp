#include "mapopt/packing.h"

#include <CbcHeuristic.hpp>
#include <CbcModel.hpp>
#include <CglOddHole.hpp>
#include <CglPreProcess.hpp>
#include <CoinPackedMatrix.hpp>
#include <CoinWarmStartBasis.hpp>
#include <OsiClpSolverInterface.hpp>
#include <OsiCuts.hpp>
#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>
#include <optional>

#include "mapopt/checked_cuts.h"
#include "mapopt/face.h"
#include "mapopt/heaviest.h"
#include "mapopt/local_search.h"
#include "mapopt/odd_cycles.h"
#include "mapopt/row_pool.h"
#include "mapopt/safe_bound.h"
#include "mapopt/search.h"
#include "mapopt/watch.h"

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
constexpr double weighted_least_gain = 0.05;
// Odd cycles of the exclusion graph are cut where the relaxation breaks
// them by at least this much, at most so many a round, once the rounds of
// Gomory's cuts find none. The Netherlands' 1407 places by population
// under --hide-unlabelled were then proven in 7.2 s, where 10 s had left
// the bound 68 above the optimum; among the maps of the benchmark under
// that model, every bound left at 10 s was as low or lower but one, and
// the runs that ended sooner took from 0.36 s less to 0.41 s more. Cycles
// cut from the first round on, among Gomory's cuts, took classic-1000 by
// Zipf's weights from 0.55 s to 0.91 s.
constexpr double least_odd_cycle_gain = 0.01;
constexpr std::size_t most_odd_cycles = 200;
// The share of the time left that the rounds of cuts get with weights.
constexpr double cuts_share = 0.25;
// CLP's presolve only for relaxations of more columns than this: on a
// group of 44986 positions it takes the relaxation from 4.1-4.8 s to
// 1.8-1.9 s, but on smaller groups its other basis made the rounds slower
// (uniform-3x3-len1to3-25000: 4.5 s against 2.4 s) or left a map of 10000
// cities unproven.
constexpr int most_without_presolve = 20000;
// The presolve cannot be stopped, and takes about 0.3 s on those 44986
// positions; a presolved relaxation that the deadline stops then ends a
// fifth of a second late, its postsolve and clean-up solving on. So it
// runs only while the budget has at least this much time left per column,
// twice what the whole presolved relaxation of those 44986 positions
// takes. Without it the simplex stops at the deadline, and a relaxation
// begun that late would not end in time anyway. With 30 us a column, the
// relaxation of the 50638 positions of all 16487 places of the contiguous
// United States under --hide-unlabelled, begun with 2.1 s left, ended
// 0.24 s past the deadline; with 10 us, the preferred stage's of the 60538
// positions of grid-1x4-len4-jitter2-17608, begun with 0.89 s left, 0.2 s.
constexpr double presolve_seconds_per_column = 80e-6;
// Windows of the exact search around the relaxation's fractional columns
// (at most `window_seeds`, each window of `window` columns) improve each
// rounded choice: they took uniform-2x6-len2to5-10000 from 2.1 s to 1.4 s
// and uniform-3x3-len1to3-25000 from 4.5 s to 2.8 s, finding the count's
// optimum rounds before the rounding alone.
constexpr int window = 48;
constexpr std::size_t window_seeds = 200;
// Parts of the count's face up to this many columns are chosen by the
// exact search, larger ones as problems of their own: with 256 (and a
// limit of 10^6 nodes) whole runs of three maps of the benchmark took 5.0,
// 6.3 and 3.8 s against 1.2, 2.3 and 0.7 s. The search's limit, in nodes
// of about 1.5 us; past it the part is solved as a problem too.
constexpr int most_searched_part = 64;
// A face whose largest part holds more than this share of the columns is
// not split: a part solved as a problem of its own proves its count anew,
// and on a group of 614 positions (the contiguous United States' 1000
// largest places under --hide-unlabelled) the faces' parts of 603, 602 and
// 601 positions, one inside the other, took 2 s before the last was solved
// whole, where the whole takes 0.4 s.
constexpr double most_split_share = 0.5;
// Groups of more columns than this first get a choice rounded from the
// relaxations of their regions of `region` columns, which takes a tenth of
// the whole relaxation's time: with `--seconds 1`, uniform-1x4-len2to4-32767
// then places 26260 labels (its optimum is 26424), the trades alone 26002.
constexpr int most_whole_heuristic = 12000;
constexpr int region = 3000;
// A group whose rows hold more than this many entries a column (the
// crowds of --hide-unlabelled: 33 to 136, against 2.6 in the largest
// groups of the plain model) may take CLP seconds for its relaxation, and
// first gets the bound of its regions of `dense_region` columns: on the
// world's 5000 largest places with weights 1, one of 5571 positions, whose
// relaxation did not end in 10 s, a bound of 614 in 1.2 s (its placement
// 513, the cover's bound 1509). Regions of 500 gave 670 in 0.5 s, of 2000
// 585 in 2.6 s.
constexpr std::size_t most_entries_a_column = 8;
constexpr int dense_region = 1000;
constexpr long most_part_nodes = 100000;
// The count of a group of at most this many columns is proven by the
// exact search too, as it is with weights or on dense rows: under
// --hide-unlabelled, towns-2x6-len2to5-shared10-3000 was proven (a part
// of 1223 columns) where CBC's search ran out the 10 s two labels short,
// and classic-1000 (2027 columns) placed 909 with a bound of 910, where
// CBC placed 907 with 911. On groups of 26928 to 29801 columns CBC's
// search did as well or better.
constexpr int most_searched_count = 5000;
// Where the exact search proves the count, and in the regions'
// relaxations, a relaxation starts from each column's longest row alone,
// and takes back each other row that a solution breaks by more than this,
// until none is broken: most rows never come back, and the relaxation,
// its rounds of cuts and the search's nodes solve a smaller problem. Of the 9842 rows of the 2419
// positions of Britain's 1000 largest places (2 x 5, by population, under
// --hide-unlabelled), 1059 start and 2792 are in when the relaxation is
// solved, in 0.1 s against 0.19 s. Under that model the Netherlands'
// places by population were proven in 3.8 s against 7.0 s and by Zipf's
// weights in 6.3 s against none in 10 s, Britain's in 3.3 s against 7.1 s,
// and France's 1000 largest by uniform weights in 1.0 s against 2.6 s.
constexpr double broken_by = 1e-6;
// CglPreProcess cannot be stopped and does not look at its time limit: on
// the preferred stage of a jittered grid of 10000 cities (36739 positions
// in one group) it ran for 10-17 s. So it runs only on problems of at most
// `most_preprocessed` columns, whatever the budget, so that a larger
// budget does not take a problem down a slower road; and only while the
// budget has at least this much time left per column, otherwise CBC
// searches without it, stopping at the deadline. Nor on dense rows
// (most_entries_a_column), where its probing takes seconds and fixes next
// to nothing: on the preferred stage of a group of 377 positions under
// --hide-unlabelled, 1.0 s to take off 3 of them, where CBC's search then
// took 0.3 s. On the preferred stage
// of grid-6x6-len3-jitter2-3960 (13955 positions) it took 8.3 s of a 10 s
// budget, where CBC's search without it took 4.6 s; on that of
// grid-8x6-len3-jitter2-3080 (10650 positions) 2.5 s, where CBC's search
// without it ran out a 10 s budget.
constexpr int most_preprocessed = 12000;
constexpr double preprocess_seconds_per_column = 500e-6;
// CBC's search of the preferred stage on dense rows stops after this many
// simplex iterations a column, a bound on its work that keeps runs alike:
// its nodes there take a quarter of a second, and it seldom gains. Under
// --hide-unlabelled with weights 1, Poland's 1500 largest places (2 x 4)
// ran out a 10 s budget searching a group of 998 positions for the labels
// kept, and kept none more than the 118 it began with; now the run takes
// 3.8 s. China's 2000 largest (1 x 2) take 4.6 s against 9.3 s, keeping
// 395 of the passes' labels against 396.
constexpr int dense_preferred_iterations_per_column = 4;
// The trades a local search looks at: a bound on its work, not its time,
// so that its result is the same on every run.
constexpr long most_trades = 1000000;
// The rounds of the iterated local search, per column: on the world's 5000
// largest places by Zipf's weights under --hide-unlabelled, one a column
// took its two largest groups (5079 and 5765 positions) to within 0.3% and
// 0.4% of their bounds in 0.15 s; with --seconds 1, which had left them
// no time for their relaxations, the weight placed rose from 7.59 x 10^9 to
// 7.81 x 10^9, more than 10 s had placed. On uniform-4x4-len3to8-20000, 3
// a column added 0.1% to what 1 does, in 2.9 times the time. Run again
// from the relaxation's rounding, it added 0.01-0.13% to the weight of the
// seven weighted maps of the benchmark that stay unproven in 10 s.
constexpr long local_search_rounds = 1;
// A group of fewer columns is left to its relaxation and the exact search,
// which settle it in a few hundredths of a second: there the local
// search's rounds of 10-20 us each showed in whole runs of a few tenths (the
// United States' 1000 largest places by Zipf's weights under
// --hide-unlabelled, groups of 501 and 636 columns: 0.30 s against 0.27).
constexpr int least_walked_columns = 1000;
// What the exclusions, the first trades, the choice by degree, and the
// loading of the relaxation with CLP's start on it are expected to take a
// row entry: twice what they took on the largest group of the benchmark,
// 76661 positions under --hide-unlabelled with 4.2 million entries (0.23,
// 0.33, 0.5 and 0.37 s), where each begun just before the deadline had
// ended 0.2-0.3 s past it. Each begins only where the time left holds it,
// or falls short of it by no more than `late`, which keeps the heuristics
// of small groups near the deadline: with --seconds 0.1, a jittered grid
// of 17608 cities had kept the passes' labels unproven where the first
// trades place every label.
constexpr double exclusions_seconds_per_entry = 1.1e-7;
constexpr double first_trades_seconds_per_entry = 1.6e-7;
constexpr double by_degree_seconds_per_entry = 2.4e-7;
constexpr double loading_seconds_per_entry = 1.8e-7;
constexpr double late = 0.05;
// The exact search's open nodes keep the basis their parent ended with, so
// that CLP takes one up from near its answer: on France's 1000 largest
// places under --hide-unlabelled with weights 1, 167 pivots a node against
// 372, and the count proven in 7 s where 10 s had not. Their bytes, at
// most this many in all; a node beyond them starts from the basis in hand.
constexpr std::size_t most_basis_bytes = std::size_t{1} << 26;
// The exact search branches on the most fractional column, by weight, for
// its first nodes, and by pseudo-costs after this many, learnt over those
// nodes. The Netherlands' 1407 places by population under
// --hide-unlabelled were then proven in 10.3 s (with --seconds 60), where
// the fractions alone took 26 s; with 10 s, 50 above the optimum where
// they stayed 6059 above. Used from the first node, on trees of a few
// hundred nodes they branched worse than the fractions
// (towns-2x6-len2to5-shared10-3000 by uniform weights: 301 nodes against
// 172); from 128 on, the trees that end sooner are searched as before.
constexpr long pseudo_cost_nodes = 128;
// The seeds of CBC and CLP: any fixed number makes runs alike.
constexpr int seed = 1234567;

// The largest integer not above a bound CBC's search computed as `value`,
// allowing for its tolerances: a weight just below an integer counts as it.
// Only for counts, whose totals are small enough for the tolerance to
// hold; a weighted bound is safe_bound()'s.
long round_down(double value) { return static_cast<long>(std::floor(value + 1e-6)); }

// Loads into `lp` the relaxation of rows of "at most one of these" with
// `cost` per column (CLP minimises), and a row "at least this weight" by
// `least_weight` when at_least > 0, or else rows "exactly one of these"
// for the sets of `each_once` when given; stopped at the watch's
// deadline. From all zeros, which meets every row of "at most one", the
// primal simplex is the faster one; with rows of "exactly one" the dual:
// on the jittered grids' preferred stages (10650 to 60538 positions, every
// city labelled), one row over every column took 0.2-2.4 s, a row a city
// 0.02-0.2 s by the primal and 0.02-0.08 s by the dual, without presolve.
void load_rows(OsiClpSolverInterface& lp, const set_list& rows, std::span<const double> cost,
               std::span<const std::int64_t> least_weight, std::int64_t at_least,
               const set_list* each_once, solve_watch* watch) {
  const auto columns = static_cast<int>(cost.size());
  std::vector<int> index(rows.items), begins, length;
  std::vector<double> row_lo(rows.size(), -COIN_DBL_MAX), row_hi(rows.size(), 1.0);
  for (std::size_t r = 0; r < rows.size(); ++r) {
    begins.push_back(static_cast<int>(r == 0 ? 0 : rows.ends[r - 1]));
    length.push_back(static_cast<int>(rows[r].size()));
  }
  std::vector<double> element(index.size(), 1.0);
  if (at_least > 0) {
    begins.push_back(static_cast<int>(index.size()));
    length.push_back(columns);
    for (int i = 0; i < columns; ++i) {
      index.push_back(i);
      element.push_back(static_cast<double>(least_weight[static_cast<std::size_t>(i)]));
    }
    row_lo.push_back(static_cast<double>(at_least));
    row_hi.push_back(COIN_DBL_MAX);
  } else if (each_once != nullptr) {
    for (std::size_t k = 0; k < each_once->size(); ++k) {
      const std::span<const int> set = (*each_once)[k];
      begins.push_back(static_cast<int>(index.size()));
      length.push_back(static_cast<int>(set.size()));
      index.insert(index.end(), set.begin(), set.end());
      element.insert(element.end(), set.size(), 1.0);
      row_lo.push_back(1.0);
      row_hi.push_back(1.0);
    }
  }
  const CoinPackedMatrix matrix(false, columns, static_cast<int>(begins.size()),
                                static_cast<CoinBigIndex>(index.size()), element.data(),
                                index.data(), begins.data(), length.data());
  const std::vector<double> col_lo(cost.size(), 0.0), col_hi(cost.size(), 1.0);
  lp.messageHandler()->setLogLevel(0);
  lp.getModelPtr()->setRandomSeed(seed);
  lp.loadProblem(matrix, col_lo.data(), col_hi.data(), cost.data(), row_lo.data(), row_hi.data());
  const lp_watch stop_at_deadline(watch);
  lp.getModelPtr()->passInEventHandler(&stop_at_deadline);
  const bool exact_rows = at_least == 0 && each_once != nullptr;
  lp.setHintParam(OsiDoDualInInitial, exact_rows, OsiHintDo);
  // Not with the row "at least this weight", which holds every column:
  // the presolve of the preferred stage's relaxation of the 57763
  // positions of grid-1x3-len6-jitter2-16434 ran 1.2 s past a 2 s budget.
  // Nor with rows of "exactly one", where it made the dual 2 to 6 times
  // slower on those grids.
  const bool presolve = at_least == 0 && !exact_rows && columns > most_without_presolve &&
                        watch->left() > presolve_seconds_per_column * columns;
  lp.setHintParam(OsiDoPresolveInInitial, presolve, OsiHintDo);
}

// Each column's longest row (the first of its longest), marked among the
// rows: the rows a relaxation starts from where most are set aside.
std::vector<char> longest_rows(const set_list& rows, int columns) {
  std::vector<int> longest(static_cast<std::size_t>(columns), -1);
  for (std::size_t r = 0; r < rows.size(); ++r) {
    for (int q : rows[r]) {
      int& l = longest[static_cast<std::size_t>(q)];
      if (l < 0 || rows[static_cast<std::size_t>(l)].size() < rows[r].size())
        l = static_cast<int>(r);
    }
  }
  std::vector<char> keep(rows.size(), 0);
  for (int l : longest) {
    if (l >= 0) keep[static_cast<std::size_t>(l)] = 1;
  }
  return keep;
}

// Puts back the rows set aside that lp's solution breaks and solves it
// again, within the watch's budget, until it breaks none.
void take_back_broken(OsiClpSolverInterface& lp, row_pool& pool, const solve_watch& watch) {
  while (lp.isProvenOptimal() && watch.left() > 0 && pool.put_back_broken(lp, broken_by) > 0) {
    lp.getModelPtr()->setMaximumWallSeconds(watch.left());
    lp.resolve();
  }
}

// The relaxation's values, region by region: the columns in breadth-first
// order of the exclusion graph cut into runs of `run`, each run's
// relaxation over what it holds of the rows solved on its own. Far faster
// than the whole relaxation, whose time grows faster than its size. A
// choice meeting the rows meets each region's, so the regions' bounds add
// up to a bound on it: safe_bound() of each region's relaxation, ended or
// stopped at the deadline, or the weight of its cities where that is less,
// as for the regions the deadline left unsolved.
struct regions_relaxed {
  std::vector<double> value;
  std::int64_t bound = 0;
};
regions_relaxed relaxation_by_regions(const packing& p, std::span<const std::int64_t> weight,
                                      const exclusions& near, int run, solve_watch* watch) {
  const auto n = static_cast<std::size_t>(p.columns);
  const std::vector<int> order = breadth_first(near);
  const membership in(p.rows, n);
  std::vector<int> slot(n, -1), ids, row;
  regions_relaxed out{std::vector<double>(n, 0.0), 0};
  // What a choice among order[from, to) weighs at most by its cities alone:
  // each city's heaviest column there, as a city holds one label at most,
  // and every column of no known city.
  std::vector<int> city_of(n, -1);
  for (std::size_t k = 0; k < p.cities.size(); ++k) {
    for (int c : p.cities[k]) city_of[static_cast<std::size_t>(c)] = static_cast<int>(k);
  }
  std::vector<std::int64_t> heaviest(p.cities.size(), -1);
  const auto by_cities = [&](std::size_t from, std::size_t to) {
    std::int64_t sum = 0;
    for (std::size_t k = from; k < to; ++k) {
      const auto c = static_cast<std::size_t>(order[k]);
      if (city_of[c] < 0) {
        sum += weight[c];
        continue;
      }
      std::int64_t& h = heaviest[static_cast<std::size_t>(city_of[c])];
      if (weight[c] > h) sum += weight[c] - std::max<std::int64_t>(h, 0);
      h = std::max(h, weight[c]);
    }
    for (std::size_t k = from; k < to; ++k) {
      const int city = city_of[static_cast<std::size_t>(order[k])];
      if (city >= 0) heaviest[static_cast<std::size_t>(city)] = -1;
    }
    return sum;
  };
  std::size_t from = 0;
  for (; from < n && watch->left() > 0; from += static_cast<std::size_t>(run)) {
    const std::size_t to = std::min(n, from + static_cast<std::size_t>(run));
    ids.clear();
    for (std::size_t k = from; k < to; ++k) {
      slot[static_cast<std::size_t>(order[k])] = static_cast<int>(k - from);
      const std::span<const int> through = in.of(order[k]);
      ids.insert(ids.end(), through.begin(), through.end());
    }
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    set_list rows;
    for (int r : ids) {
      row.clear();
      for (int c : p.rows[static_cast<std::size_t>(r)]) {
        if (slot[static_cast<std::size_t>(c)] >= 0)
          row.push_back(slot[static_cast<std::size_t>(c)]);
      }
      if (row.size() >= 2) rows.add(row);
    }
    std::vector<double> cost;
    std::vector<std::int64_t> own;
    for (std::size_t k = from; k < to; ++k) {
      own.push_back(weight[static_cast<std::size_t>(order[k])]);
      cost.push_back(-static_cast<double>(own.back()));
    }
    OsiClpSolverInterface lp;
    load_rows(lp, rows, cost, {}, 0, nullptr, watch);
    row_pool pool;
    pool.set_aside(lp, longest_rows(rows, static_cast<int>(to - from)));
    lp.initialSolve();
    take_back_broken(lp, pool, *watch);
    const bool ended = lp.isProvenOptimal();
    out.bound += std::min(safe_bound(lp, own), by_cities(from, to));
    const double* x = lp.getColSolution();
    for (std::size_t k = from; k < to; ++k) {
      out.value[static_cast<std::size_t>(order[k])] = ended ? x[k - from] : 0.0;
      slot[static_cast<std::size_t>(order[k])] = -1;
    }
  }
  out.bound += by_cities(std::min(from, n), n);
  return out;
}

// CglOddHole, called only while the time left holds twice its longest
// call so far: it cannot be stopped, and on the preferred stage of a group
// of 1223 positions under --hide-unlabelled its calls at CBC's root took
// 0.17 to 1.05 s each, and CBC ended 0.35 s past its deadline.
class timed_odd_holes : public CglOddHole {
 public:
  explicit timed_odd_holes(const solve_watch* watch) : watch_(watch) {}
  void generateCuts(const OsiSolverInterface& si, OsiCuts& cs,
                    const CglTreeInfo info = CglTreeInfo()) override {
    if (watch_->left() <= 2 * longest_) return;
    const auto began = clock_type::now();
    CglOddHole::generateCuts(si, cs, info);
    longest_ = std::max(longest_, std::chrono::duration<double>(clock_type::now() - began).count());
  }
  CglCutGenerator* clone() const override { return new timed_odd_holes(*this); }

 private:
  const solve_watch* watch_;
  double longest_ = 0;
};

// The settings of every CBC search here: one thread, a fixed seed, the
// wall clock to the deadline, and no strong branching, which costs more
// here than the nodes it saves.
void set_up(CbcModel& model, double seconds) {
  model.setLogLevel(0);
  model.messageHandler()->setLogLevel(0);
  model.setNumberThreads(0);
  model.setRandomSeed(seed);
  model.setUseElapsedTime(true);
  model.setMaximumSeconds(seconds);
  model.setNumberStrong(0);
}

// What branching on each column has cost the relaxation, a side at a time
// (0 fixes it to 0, 1 to 1): the fall of the relaxation's value per unit
// the column moved, averaged over the nodes that branched on it, or over
// every column where none has yet.
struct pseudo_costs {
  explicit pseudo_costs(std::size_t columns) {
    for (int side = 0; side < 2; ++side) {
      sum[side].assign(columns, 0);
      count[side].assign(columns, 0);
    }
  }
  void learn(int column, int side, double fall) {
    sum[side][static_cast<std::size_t>(column)] += fall;
    ++count[side][static_cast<std::size_t>(column)];
    all_sum[side] += fall;
    ++all_count[side];
  }
  double cost(int column, int side) const {
    const auto u = static_cast<std::size_t>(column);
    if (count[side][u] > 0) return sum[side][u] / static_cast<double>(count[side][u]);
    return all_count[side] > 0 ? all_sum[side] / static_cast<double>(all_count[side]) : 1;
  }
  // The product of the falls expected on the two sides of a column at
  // value x, each at least a small floor so that one side's zero does not
  // hide the other's.
  double score(int column, double x) const {
    return std::max(cost(column, 0) * x, 1e-6) * std::max(cost(column, 1) * (1 - x), 1e-6);
  }
  std::vector<double> sum[2];
  std::vector<long> count[2];
  double all_sum[2] = {0, 0};
  long all_count[2] = {0, 0};
};

// Adds the seconds of its life to *into.
struct timer {
  explicit timer(double* into) : into_(into) {}
  ~timer() { *into_ += std::chrono::duration<double>(clock_type::now() - began_).count(); }
  timer(const timer&) = delete;
  timer& operator=(const timer&) = delete;

 private:
  double* into_;
  clock_type::time_point began_ = clock_type::now();
};

}  // namespace

// One problem through both stages: the relaxation, strengthened by checked
// cuts, then CBC's search when the relaxation does not settle the stage.
// The relaxation and its cuts carry over from the count to the preferred
// columns, which only choices of the count found can hold.
struct packing_solver::state {
  explicit state(const packing& problem)
      : p(problem),
        worth(problem.weight.empty()
                  ? std::vector<std::int64_t>(static_cast<std::size_t>(problem.columns), 1)
                  : problem.weight),
        weighted(std::any_of(worth.begin(), worth.end(), [](std::int64_t w) { return w != 1; })) {}

  double left() const { return watch.left(); }
  // A round of cuts, or CBC's search (whose root asks for cuts), cannot be
  // stopped within CglGomory: they begin only with more time left than the
  // smaller of two guesses of what the round takes. On a group of 44986
  // positions the relaxation takes 0.7-0.9 s and the first round 1.2-1.4 s;
  // on one of 11655, 0.37 s and 0.06 s.
  bool time_for_cuts() const { return left() > std::min(round_seconds, gomory_round_seconds(lp)); }
  bool settled() const { return value >= bound; }
  std::int64_t weight_of(const std::vector<char>& chosen,
                         const std::vector<std::int64_t>& by) const;
  std::int64_t weight_of(const std::vector<char>& chosen) const {
    return weight_of(chosen, weight);
  }
  std::vector<double> combined(int times) const;
  bool meets(const std::vector<char>& chosen) const;
  void offer(std::vector<char> chosen);
  void start_stage(std::vector<std::int64_t> weights, std::int64_t least);
  // Tells the count's choice in hand and its bound in `out`.
  void tell_count() {
    out.count = value;
    out.bound = bound;
  }
  // Whether the stage's choices must label every city: the count's least
  // is the number of cities, so each city holds one column exactly.
  bool every_city() const {
    return !weighted && at_least > 0 && p.cities.size() > 0 &&
           at_least == static_cast<std::int64_t>(p.cities.size());
  }
  // The entries of the rows, which the time of the first heuristics and of
  // loading the relaxation grows with.
  double entries() const { return static_cast<double>(p.rows.items.size()); }
  // Whether the time left holds work of this many seconds a row entry.
  bool time_for(double seconds_per_entry) const {
    return left() > 0 && left() + late > seconds_per_entry * entries();
  }
  // Whether the rows hold more entries a column than the plain model's
  // crowds make: those of --hide-unlabelled.
  bool dense() const {
    return p.rows.items.size() > most_entries_a_column * static_cast<std::size_t>(p.columns);
  }
  // Whether the count is proven by the exact search rather than CBC's.
  bool searched_exactly() const { return weighted || dense() || p.columns <= most_searched_count; }
  bool all_preferred_reach(std::int64_t least);
  void take_relaxation_bound();
  void load_relaxation();
  void aim_at_preferred();
  void preferred_by_windows();
  count_face face_of_count();
  bool choose_part(const std::vector<int>& part, std::vector<char>* chosen);
  bool prefer_by_parts();
  // The local search from the best choice so far, unless that is the most
  // or the deadline has come.
  void walk();
  void round_relaxation();
  void round_values(std::span<const double> x);
  void add_odd_cycles(OsiCuts* into, solve_watch* w);
  // Solves the relaxation again within the budget, with the rows set aside
  // that its solution breaks, until it breaks none.
  void resolve();
  void strengthen();
  void branch();
  void search_exactly();
  void branch_preprocessed();
  void take_search_bound(CbcModel& model, long found);
  void solve_stage();

  const packing& p;
  // The columns' weights, all 1 without p.weight, and whether any is not 1.
  const std::vector<std::int64_t> worth;
  const bool weighted;
  solve_watch watch;
  packing_result out;
  // The stage's weights, the least worth its choices keep, the weight of
  // the best choice in hand (out.chosen) and the stage's proven bound.
  std::vector<std::int64_t> weight;
  std::int64_t at_least = 0;
  std::int64_t value = 0, bound = 0;
  // The count's bound that its relaxations proved before its search (the
  // regions' of the first choices, or relax()'s), or -1; each stage of the
  // count starts from it.
  std::int64_t relaxed_bound = -1;
  OsiClpSolverInterface lp;
  bool loaded = false;
  // The count's rows that its relaxation goes without until a solution
  // breaks one; restored for the preferred stage, which reads the rows by
  // their order and hands them to CBC.
  row_pool pool;
  // Twice what the relaxation's first solve took, then what the last round
  // of cuts took (the rounds grow cheaper).
  double round_seconds = 0;
  std::optional<exclusions> near;  // for the heuristics, made when first needed
  std::optional<membership> in;    // of the rows, made when first needed
};

std::int64_t packing_solver::state::weight_of(const std::vector<char>& chosen,
                                              const std::vector<std::int64_t>& by) const {
  std::int64_t w = 0;
  for (int i = 0; i < p.columns; ++i) {
    if (chosen[static_cast<std::size_t>(i)]) w += by[static_cast<std::size_t>(i)];
  }
  return w;
}

// Per column, its worth `times` and one more when preferred: with `times`
// above the columns a choice can hold, heavier choices by this are those
// of more worth, then of more preferred columns. Exact in a double: worth
// is at most 10^9, and a search's choice holds a few hundred columns.
std::vector<double> packing_solver::state::combined(int times) const {
  std::vector<double> w(static_cast<std::size_t>(p.columns));
  for (std::size_t i = 0; i < w.size(); ++i)
    w[i] = static_cast<double>(worth[i]) * times + p.prefer[i];
  return w;
}

// Whether `chosen` meets every row of the problem and the stage's least
// worth.
bool packing_solver::state::meets(const std::vector<char>& chosen) const {
  for (std::size_t r = 0; r < p.rows.size(); ++r) {
    int n = 0;
    for (int i : p.rows[r]) n += chosen[static_cast<std::size_t>(i)];
    if (n > 1) return false;
  }
  return weight_of(chosen, worth) >= at_least;
}

// Keeps `chosen` when it meets the rows and is better than what is in hand.
void packing_solver::state::offer(std::vector<char> chosen) {
  if (!meets(chosen)) return;
  const std::int64_t w = weight_of(chosen);
  if (w <= value) return;
  out.chosen = std::move(chosen);
  value = w;
  if (at_least == 0) out.count = value;
}

void packing_solver::state::start_stage(std::vector<std::int64_t> weights, std::int64_t least) {
  weight = std::move(weights);
  at_least = least;
  value = weight_of(out.chosen);
  bound = std::accumulate(weight.begin(), weight.end(), std::int64_t{0});
  if (least == 0 && p.most >= 0) bound = std::min(bound, std::max(p.most, value));
  if (least == 0 && relaxed_bound >= 0) bound = std::min(bound, std::max(relaxed_bound, value));
  if (least > 0 && bound > value && !all_preferred_reach(least)) bound -= 1;
}

// Whether some choice of at least `least` worth holds every preferred
// column. A choice holding them all holds only columns that none of them
// excludes; where there is no such column, the preferred ones alone are
// the only such choice. Where the passes' labels are maximal, as they are
// on the map, any more labels than theirs thus leave one of them out: the
// preferred stage's bound falls by one at once.
bool packing_solver::state::all_preferred_reach(std::int64_t least) {
  if (!near) near.emplace(p.rows, p.columns);
  std::int64_t preferred_worth = 0;
  for (int i = 0; i < p.columns; ++i) {
    const auto u = static_cast<std::size_t>(i);
    if (p.prefer[u]) {
      preferred_worth += worth[u];
      continue;
    }
    const std::span<const int> by = near->of(i);
    if (std::none_of(by.begin(), by.end(),
                     [&](int q) { return p.prefer[static_cast<std::size_t>(q)] != 0; }))
      return true;
  }
  return preferred_worth >= least;
}

// safe_bound() of any duals bounds every choice: those of the relaxation's
// optimum the most tightly, but those of a relaxation stopped at the
// deadline too. On Austria's 2244 places under --hide-unlabelled, whose
// largest group's relaxation does not end within 10 s, the group's bound
// fell from 1166, its regions', to 1089. A bound below a choice in hand
// would be a numerical failure.
void packing_solver::state::take_relaxation_bound() {
  const std::int64_t b = safe_bound(lp, weight);
  if (b >= value) bound = std::min(bound, b);
  if (at_least == 0) out.bound = bound;
}

// Where every city must be labelled, the bound comes first from rows of
// "exactly one" a city, which hold the same choices as the row over every
// column and which CLP solves far faster: on the preferred stages of the
// jittered grids of 7384 to 20584 cities, 0.02-0.04 s against 0.5-2.4 s;
// there that bound, with a choice rounded from it, settles the stage.
// Where it does not, CBC's search goes on from the row over every column,
// which it ends sooner: from the rows of a city, grid-8x6-len3-jitter2-3080
// and grid-6x6-len3-jitter2-3960 ran out a 10 s budget, against 2.6 s and
// 4.8 s.
void packing_solver::state::load_relaxation() {
  std::vector<double> cost(weight.size());
  for (std::size_t i = 0; i < cost.size(); ++i) cost[i] = -static_cast<double>(weight[i]);
  loaded = true;
  pool = row_pool{};
  if (every_city()) {
    load_rows(lp, p.rows, cost, {}, 0, &p.cities, &watch);
    lp.initialSolve();
    take_relaxation_bound();
    if (lp.isProvenOptimal()) round_relaxation();
    if (settled() || left() <= 0) return;
  }
  load_rows(lp, p.rows, cost, worth, at_least, nullptr, &watch);
  for (int i = 0; i < p.columns; ++i) lp.setInteger(i);
  const auto began = clock_type::now();
  if (at_least == 0 && searched_exactly()) pool.set_aside(lp, longest_rows(p.rows, p.columns));
  lp.initialSolve();
  take_back_broken(lp, pool, watch);
  round_seconds = 2 * std::chrono::duration<double>(clock_type::now() - began).count();
  if (at_least == 0) out.stats.relaxation = out.stats.strengthened = -lp.getObjValue();
}

void packing_solver::state::resolve() {
  lp.getModelPtr()->setMaximumWallSeconds(left());
  lp.resolve();
  take_back_broken(lp, pool, watch);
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
    lp.setObjCoeff(i, -static_cast<double>(weight[u]));
  }
  std::vector<int> all(static_cast<std::size_t>(p.columns));
  std::iota(all.begin(), all.end(), 0);
  const std::vector<double> ones_row(all.size(), 1.0);
  lp.addRow(p.columns, all.data(), ones_row.data(), static_cast<double>(at_least), COIN_DBL_MAX);
  lp.getModelPtr()->setMaximumWallSeconds(left());
  lp.resolve();
}

// More preferred columns in the choice in hand, by windows around each
// preferred column left out, weighing a column window + 1 and a preferred
// one 1 more: a window's choice anew then never has fewer columns, so the
// count stays. On the part of 1837 positions of uniform-3x3-len1to3-25000
// they took CBC's start from 386 preferred columns to 509 (the best 510)
// in 0.015 s, and its search from 24 nodes and 0.39-0.46 s to 7 nodes and
// 0.23-0.25 s. The deadline is looked at every few windows: one window's
// search stops at 20000 nodes, about 30 ms.
void packing_solver::state::preferred_by_windows() {
  constexpr std::size_t windows_between_looks = 8;
  const std::vector<double> w = combined(window + 1);
  std::vector<int> seeds;
  for (std::size_t i = 0; i < w.size(); ++i) {
    if (p.prefer[i] && !out.chosen[i]) seeds.push_back(static_cast<int>(i));
  }
  std::vector<char> chosen = out.chosen;
  const std::span<const int> all(seeds);
  for (std::size_t from = 0; from < all.size() && left() > 0; from += windows_between_looks) {
    const std::size_t n = std::min(windows_between_looks, all.size() - from);
    improve_by_windows(*near, w, all.subspan(from, n), window, &chosen);
  }
  offer(std::move(chosen));
}

// What the count's relaxation proves of every choice of the count found,
// as in aim_at_preferred(), narrowed and split by narrow_face().
count_face packing_solver::state::face_of_count() {
  const double gap = -lp.getObjValue() - static_cast<double>(out.count) + 1e-6;
  const double* d = lp.getReducedCost();
  const double* x = lp.getColSolution();
  const double* y = lp.getRowPrice();
  std::vector<int> exact;
  for (int r = 0; r < static_cast<int>(p.rows.size()); ++r) {
    if (std::abs(y[r]) > gap) exact.push_back(r);
  }
  std::vector<signed char> fixed(static_cast<std::size_t>(p.columns), -1);
  for (std::size_t i = 0; i < fixed.size(); ++i) {
    if (x[i] < 1e-9 && d[i] > gap) {
      fixed[i] = 0;
    } else if (x[i] > 1 - 1e-9 && -d[i] > gap) {
      fixed[i] = 1;
    }
  }
  return narrow_face(*near, p.rows, exact, std::move(fixed));
}

// Chooses the part's most columns and among those the most preferred, into
// *chosen: by the exact search when the part is small enough, weighing a
// column part size + 1 and a preferred one 1 more, so that the count comes
// first; else as a problem of its own. True when the choice is proven.
bool packing_solver::state::choose_part(const std::vector<int>& part, std::vector<char>* chosen) {
  if (part.size() <= static_cast<std::size_t>(most_searched_part)) {
    std::vector<double> w(static_cast<std::size_t>(p.columns));
    for (int c : part)
      w[static_cast<std::size_t>(c)] =
          static_cast<double>(part.size() + 1) + p.prefer[static_cast<std::size_t>(c)];
    std::vector<int> best;
    const double found = heaviest_choice(*near, part, w, -1, most_part_nodes, &best);
    if (!std::isnan(found)) {
      for (int c : best) (*chosen)[static_cast<std::size_t>(c)] = 1;
      return true;
    }
  }
  if (!in) in.emplace(p.rows, static_cast<std::size_t>(p.columns));
  std::vector<int> local(static_cast<std::size_t>(p.columns), -1);
  for (std::size_t k = 0; k < part.size(); ++k)
    local[static_cast<std::size_t>(part[k])] = static_cast<int>(k);
  packing sub;
  sub.columns = static_cast<int>(part.size());
  std::vector<int> row_ids, row;
  for (int c : part) {
    const std::span<const int> through = in->of(c);
    row_ids.insert(row_ids.end(), through.begin(), through.end());
  }
  std::sort(row_ids.begin(), row_ids.end());
  row_ids.erase(std::unique(row_ids.begin(), row_ids.end()), row_ids.end());
  for (int r : row_ids) {
    row.clear();
    for (int c : p.rows[static_cast<std::size_t>(r)]) {
      if (local[static_cast<std::size_t>(c)] >= 0)
        row.push_back(local[static_cast<std::size_t>(c)]);
    }
    if (row.size() >= 2) sub.rows.add(row);
  }
  for (int c : part) {
    sub.start.push_back(out.chosen[static_cast<std::size_t>(c)]);
    sub.prefer.push_back(p.prefer[static_cast<std::size_t>(c)]);
  }
  packing_solver solver(sub);
  solver.on_progress(watch.tick);
  solver.most_columns(watch.deadline);
  solver.most_preferred(watch.deadline);
  const packing_result& r = solver.result();
  for (std::size_t k = 0; k < part.size(); ++k) {
    if (r.chosen[k]) (*chosen)[static_cast<std::size_t>(part[k])] = 1;
  }
  return r.proven && r.best_kept;
}

// The preferred stage part by part of the count's face. False when the
// face leaves one part of most of the problem: then the whole is solved.
bool packing_solver::state::prefer_by_parts() {
  const count_face face = face_of_count();
  std::size_t largest = 0;
  for (const std::vector<int>& part : face.parts) largest = std::max(largest, part.size());
  if (static_cast<double>(largest) > most_split_share * p.columns) return false;
  std::vector<char> chosen(static_cast<std::size_t>(p.columns), 0);
  for (std::size_t i = 0; i < chosen.size(); ++i) chosen[i] = face.fixed[i] == 1 ? 1 : 0;
  bool exact = true;
  for (const std::vector<int>& part : face.parts) {
    if (left() <= 0) return true;
    exact = choose_part(part, &chosen) && exact;
  }
  const std::int64_t w = weight_of(chosen);
  const bool fits = meets(chosen);
  offer(std::move(chosen));
  if (exact && fits && w == value && left() > 0) bound = value;
  return true;
}

void packing_solver::state::walk() {
  if (!near || settled() || left() <= 0 || p.columns < least_walked_columns) return;
  std::vector<char> walked = out.chosen;
  improve_by_local_search(*near, worth, p.prefer, local_search_rounds * p.columns, &watch, &walked);
  offer(std::move(walked));
}

// A choice read off the relaxation: its columns by value, the preferred
// first among equals, each taken when it fits; then improved by trades.
void packing_solver::state::round_relaxation() {
  if (!near) near.emplace(p.rows, p.columns);
  const double* x = lp.getColSolution();
  round_values({x, static_cast<std::size_t>(p.columns)});
}

// A choice by `x`, the columns' values in a relaxation: by value, the
// preferred first among equals, each taken when it fits; then improved by
// trades and, for the count, by windows around the fractional columns.
void packing_solver::state::round_values(std::span<const double> x) {
  std::vector<int> order(static_cast<std::size_t>(p.columns));
  std::iota(order.begin(), order.end(), 0);
  const auto key = [&](int i) {
    const auto u = static_cast<std::size_t>(i);
    return std::round(x[u] * 1e6) + 0.5 * p.prefer[u];
  };
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return key(a) > key(b); });
  std::vector<char> chosen(static_cast<std::size_t>(p.columns), 0);
  fill_greedily(*near, order, &chosen);
  // Trades of one column for two add columns, and with weights may lose
  // weight: there the windows alone improve the choice, by weight.
  if (!weighted) improve_by_swaps(*near, p.prefer, most_trades, &chosen);
  if (!weighted && at_least == 0) improve_by_chains(*near, p.prefer, most_trades, &chosen);
  if (at_least == 0) {
    std::vector<int> seeds;
    for (int i = 0; i < p.columns && seeds.size() < window_seeds; ++i) {
      const double v = x[static_cast<std::size_t>(i)];
      if (v > 1e-6 && v < 1 - 1e-6) seeds.push_back(i);
    }
    std::vector<double> w(worth.begin(), worth.end());
    improve_by_windows(*near, w, seeds, window, &chosen);
  }
  offer(std::move(chosen));
}

// The odd cycles the relaxation's values break, as cuts into *into, found
// until w's deadline.
void packing_solver::state::add_odd_cycles(OsiCuts* into, solve_watch* w) {
  if (!near) near.emplace(p.rows, p.columns);
  const std::span<const double> x(lp.getColSolution(), static_cast<std::size_t>(p.columns));
  std::vector<double> ones;
  for (const std::vector<int>& cycle :
       broken_odd_cycles(*near, x, least_odd_cycle_gain, most_odd_cycles, w)) {
    ones.assign(cycle.size(), 1.0);
    OsiRowCut cut;
    cut.setRow(static_cast<int>(cycle.size()), cycle.data(), ones.data());
    cut.setLb(-COIN_DBL_MAX);
    cut.setUb(static_cast<double>((cycle.size() - 1) / 2));
    into->insert(cut);
  }
}

// Rounds of checked cuts on the relaxation, until it settles the stage,
// no cut is found, the bound stops moving or the time runs out.
void packing_solver::state::strengthen() {
  // With weights the rounds get a share of the time left, and the search
  // that proves the weight the rest: checking the cuts of a dense group
  // (under the hide-unlabelled model) took all of a 10 s budget.
  solve_watch cut_watch = watch;
  if (weighted) {
    cut_watch.deadline =
        std::min(watch.deadline,
                 clock_type::now() + std::chrono::duration_cast<clock_type::duration>(
                                         std::chrono::duration<double>(left() * cuts_share)));
  }
  checked_gomory cuts(p.rows, p.columns, &cut_watch);
  bool gomory = true;
  double before = -lp.getObjValue();
  for (int r = 0; r < most_rounds && lp.isProvenOptimal() && !settled() && time_for_cuts() &&
                  cut_watch.left() > 0;
       ++r) {
    const auto began = clock_type::now();
    OsiCuts found;
    // Once a round finds no Gomory cut, the odd cycles the relaxation
    // breaks go on, and no Gomory cut is asked for again: such a round
    // took 0.15 s on a group of 268 positions.
    if (gomory) {
      cuts.generateCuts(lp, found);
      gomory = found.sizeRowCuts() > 0;
    }
    if (!gomory) add_odd_cycles(&found, &cut_watch);
    if (found.sizeRowCuts() == 0) break;
    lp.applyCuts(found);
    resolve();
    take_relaxation_bound();
    round_relaxation();
    if (at_least == 0) {
      out.stats.strengthened = -lp.getObjValue();
      ++out.stats.rounds;
    }
    if (r % 4 == 3) {
      // With weights, a gain worth four rounds is a share of the gap left,
      // not a tenth of a label: on a group of 3740 positions of places
      // weighted by population, rounds gained 0.05% of the bound in 6.8 s.
      const double least =
          weighted
              ? std::max(least_gain, weighted_least_gain * (before - static_cast<double>(value)))
              : least_gain;
      if (before + lp.getObjValue() < least) break;
      before = -lp.getObjValue();
    }
    round_seconds = std::chrono::duration<double>(clock_type::now() - began).count();
  }
  out.stats.cuts += cuts.tally->kept;
  out.stats.refused += cuts.tally->refused;
  out.stats.wrong += cuts.tally->wrong;
}

// CBC's search from the strengthened relaxation, with the best choice in
// hand as its incumbent: for the count, whose totals its tolerances hold.
void packing_solver::state::branch() {
  CbcModel model(lp);
  set_up(model, left());
  if (at_least > 0 && dense())
    model.setMaximumNumberIterations(dense_preferred_iterations_per_column * p.columns);
  // At every node rather than at the root only: on a group of 12188
  // positions, before the root's rounds were ours, 6 nodes and 2.0 s
  // against 18 nodes and 2.6 s.
  checked_gomory gomory(p.rows, p.columns, &watch);
  model.addCutGenerator(&gomory, 1, "gomory");
  const tree_watch stop_at_deadline(&watch);
  model.passInEventHandler(&stop_at_deadline);
  CbcRounding rounding(model);
  model.addHeuristic(&rounding);
  const auto n = static_cast<std::size_t>(p.columns);
  std::vector<double> start(n);
  for (std::size_t i = 0; i < n; ++i) start[i] = out.chosen[i] ? 1.0 : 0.0;
  model.setBestSolution(start.data(), p.columns, -static_cast<double>(value), true);
  model.branchAndBound();
  out.stats.nodes += model.getNodeCount();
  // The solver's answer is taken only when it meets the rows.
  long found = -1;
  if (const double* best = model.bestSolution(); best != nullptr) {
    std::vector<char> chosen(n);
    for (std::size_t i = 0; i < n; ++i) chosen[i] = best[i] > 0.5 ? 1 : 0;
    if (meets(chosen)) found = weight_of(chosen);
    offer(std::move(chosen));
  }
  // Its bound compares floating-point values: for weights, it proves nothing.
  if (!weighted) take_search_bound(model, found);
}

// What a CBC search proves, `found` being the weight of its own answer
// that meets the rows (-1 for none). Finished only when its status is 0,
// it reports optimality, and the deadline has not passed. After a stop its
// best possible is the better of the bound left on its tree and its best
// choice, and the tree's part may never have been computed: only a bound
// above every choice in hand is the tree's. Otherwise the relaxation's
// bound stands.
void packing_solver::state::take_search_bound(CbcModel& model, long found) {
  const bool stopped = model.status() != 0 || model.isSecondsLimitReached() || left() <= 0;
  if (!stopped && model.isProvenOptimal() && found == value) {
    bound = value;
    return;
  }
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
  set_up(model, left());
  CbcRounding rounding(model);
  model.addHeuristic(&rounding);
  const tree_watch stop_at_deadline(&watch);
  model.passInEventHandler(&stop_at_deadline);
  // Odd cycles of "at most one" rows, at every node: each cut is half the
  // sum of the cycle's rows, rounded down, which every 0-1 choice meets.
  // On the part of 1837 positions of uniform-3x3-len1to3-25000 they took
  // the search from 145 nodes and 1.4-1.9 s to 24 nodes and 0.4-0.5 s.
  timed_odd_holes odd_cycles(&watch);
  model.addCutGenerator(&odd_cycles, 1, "odd cycles");
  const int m = small->getNumCols();
  std::vector<double> start(static_cast<std::size_t>(m));
  for (int k = 0; k < m; ++k)
    start[static_cast<std::size_t>(k)] =
        out.chosen[static_cast<std::size_t>(original[k])] ? 1.0 : 0.0;
  model.setBestSolution(start.data(), m, -static_cast<double>(value), true);
  model.branchAndBound();
  out.stats.nodes += model.getNodeCount();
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
  if (settled()) return;
  if (left() <= 0 || !lp.isProvenOptimal()) {
    if (loaded && at_least == 0) take_relaxation_bound();
    return;
  }
  take_relaxation_bound();
  round_relaxation();
  // The preferred stage's rounds gained little: 2106.7 to 2103.5 on a
  // group whose optimum is 2091, where CglPreProcess settles it.
  if (!settled() && at_least == 0) strengthen();
  if (settled() || !lp.isProvenOptimal()) return;
  if (searched_exactly() && at_least == 0) {
    // The exact search proves the weight and finds the choices, rounded
    // from its nodes' relaxations. CBC's search for choices, with half the
    // time before it, found none better and slowed the proof: on France's
    // 1000 largest places under --hide-unlabelled, by population 1.8 s
    // against 1.0 s and by uniform weights unproven in 10 s against 7.7 s.
    // On dense rows the count too: there CBC's nodes took a quarter of a
    // second each, and in 10 s it placed 622 of France's 1000 largest
    // places (2 x 5, under --hide-unlabelled) where this search places
    // 623, the optimum; no map of the benchmark lost a label or bound.
    // And on groups of a few thousand columns (most_searched_count).
    search_exactly();
  } else if (time_for_cuts()) {
    if (at_least > 0 && p.columns <= most_preprocessed && !dense() &&
        left() > preprocess_seconds_per_column * p.columns) {
      branch_preprocessed();
    } else {
      branch();
    }
  }
}

// The proof of a weighted optimum: a search that fixes one column at a
// time to 1 (and what it excludes to 0) or to 0, each node's relaxation
// solved by CLP and bounded by safe_bound(), so that a node is cut off only
// on exact arithmetic. It dives from a node into its side 1, keeping side 0
// open, and when a dive ends takes up the open node of the highest bound,
// so that the bound of what is left falls as the search goes. CBC's own
// search cannot prove it: it compares floating-point values, with
// tolerances that totals of 10^13 outgrow. Stopped at the deadline, or
// where CLP settles no node, its bound is the highest of the open nodes'.
void packing_solver::state::search_exactly() {
  struct node {
    std::int64_t bound;
    long made;  // for ties, the earlier first: the search runs alike every time
    std::vector<std::pair<int, char>> fixed;  // columns fixed to 0 or 1 below the root
    std::unique_ptr<CoinWarmStart> basis;     // the parent's at its end, or null
    // The column the parent branched on (-1 at the root), the parent's
    // relaxation value and how far that column moved to this side, for
    // the pseudo-costs.
    int branched = -1;
    int side = 0;
    double from = 0, moved = 0;
  };
  const auto below = [](const node& a, const node& b) {
    return a.bound != b.bound ? a.bound < b.bound : a.made > b.made;
  };
  const auto n = static_cast<std::size_t>(p.columns);
  const double* lo = lp.getColLower();
  const double* hi = lp.getColUpper();
  const std::vector<double> root_lo(lo, lo + n), root_hi(hi, hi + n);
  // Fixes column j to `at` in the relaxation and in the node's record;
  // false when that contradicts what is fixed.
  const auto fix = [&](node& at_node, int j, char at) {
    if ((at == 1 && hi[j] < 0.5) || (at == 0 && lo[j] > 0.5)) return false;
    lp.setColBounds(j, at, at);
    at_node.fixed.emplace_back(j, at);
    if (at == 1) {
      for (int k : near->of(j)) {
        if (lo[k] > 0.5) return false;
        if (hi[k] > 0.5) lp.setColBounds(k, 0.0, 0.0);
      }
    }
    return true;
  };
  // The relaxation's columns as at the root with `n`'s fixings; false when
  // they contradict each other.
  const auto restore = [&](const node& at_node) {
    for (std::size_t j = 0; j < n; ++j) {
      if (lo[j] != root_lo[j] || hi[j] != root_hi[j])
        lp.setColBounds(static_cast<int>(j), root_lo[j], root_hi[j]);
    }
    node again{at_node.bound, at_node.made, {}, nullptr, -1, 0, 0, 0};
    for (const auto& [j, at] : at_node.fixed) {
      if (!fix(again, j, at)) return false;
    }
    return true;
  };
  bool gave_up = false;
  long nodes = 0, made = 0;
  pseudo_costs costs(n);
  // Solves the node the relaxation's bounds make, lowers its bound, and
  // fixes the columns whose other side cannot beat the choice in hand,
  // again while that fixes any (a few times): the column to branch on, or
  // -1 when the node is settled or the search gives up.
  const auto evaluate = [&](node& at_node) -> int {
    for (int round = 0;; ++round) {
      resolve();
      ++nodes;
      if (left() <= 0 || watch.check() ||
          (!lp.isProvenOptimal() && !lp.isProvenPrimalInfeasible())) {
        gave_up = true;
        return -1;
      }
      if (lp.isProvenPrimalInfeasible()) return -1;
      if (round == 0 && at_node.branched >= 0 && at_node.moved > 1e-6)
        costs.learn(at_node.branched, at_node.side,
                    std::max(0.0, at_node.from + lp.getObjValue()) / at_node.moved);
      const dual_bound dual = safe_dual_bound(lp, weight);
      at_node.bound = std::min(at_node.bound, dual.bound());
      if (at_node.bound <= value) return -1;
      int fixed = 0;
      for (int j = 0; j < p.columns; ++j) {
        if (lo[j] > 0.5 || hi[j] < 0.5) continue;
        const __int128 d = dual.reduced[static_cast<std::size_t>(j)];
        if (d < 0 && dual.bound_with(d) <= value) {
          fix(at_node, j, 0);
          ++fixed;
        } else if (d > 0 && dual.bound_with(-d) <= value) {
          fix(at_node, j, 1);
          ++fixed;
        }
      }
      if (fixed > 0 && round < 3) continue;
      const double* x = lp.getColSolution();
      const double* d = lp.getReducedCost();
      const bool by_costs = nodes > pseudo_cost_nodes;
      // Fractional columns of some weight first, by their fraction and
      // weight or by their pseudo-costs. A whole relaxation leaves the
      // exact bound above its choice only by the solver's tolerances: then
      // any free column is branched on, one that might still gain first,
      // until the bound settles.
      int column = -1, best_tier = -1;
      double best = -1;
      for (int j = 0; j < p.columns; ++j) {
        const auto u = static_cast<std::size_t>(j);
        if (lo[j] > 0.5 || hi[j] < 0.5) continue;
        const double far = std::min(x[u], 1 - x[u]);
        int tier = 0;
        double score = 0;
        if (far > 1e-6 && worth[u] > 0) {
          tier = 3;
          score = by_costs ? costs.score(j, x[u]) : static_cast<double>(worth[u]) * far;
        } else if (far <= 1e-6) {
          tier = d[u] < 0 ? 2 : 1;
        }
        if (tier > best_tier || (tier == best_tier && score > best)) {
          best_tier = tier;
          best = score;
          column = j;
        }
      }
      if (nodes % 16 == 1 || best_tier < 3) round_relaxation();
      at_node.branched = column;
      at_node.from = -lp.getObjValue();
      at_node.moved = column >= 0 ? x[column] : 0;
      // A node with every column fixed is settled: its one choice is in hand.
      return at_node.bound > value ? column : -1;
    }
  };
  // The bytes of a basis, its two bits a column and a row, with every row
  // set aside put back.
  const std::size_t basis_bytes =
      (n + static_cast<std::size_t>(lp.getNumRows() + pool.aside())) / 4 + 64;
  std::size_t kept_bytes = 0;
  std::vector<node> open;
  node at{bound, made++, {}, nullptr, -1, 0, 0, 0};
  bool diving = true;
  for (;;) {
    if (!diving) {
      if (open.empty() || open.front().bound <= value) break;
      std::pop_heap(open.begin(), open.end(), below);
      at = std::move(open.back());
      open.pop_back();
      if (at.basis) {
        kept_bytes -= basis_bytes;
        // Rows put back since it was kept start with their slacks basic.
        if (auto* b = dynamic_cast<CoinWarmStartBasis*>(at.basis.get());
            b != nullptr && b->getNumArtificial() < lp.getNumRows())
          b->resize(lp.getNumRows(), p.columns);
        lp.setWarmStart(at.basis.get());
        at.basis.reset();
      }
      if (!restore(at)) continue;
    }
    const int column = evaluate(at);
    if (gave_up) {
      open.push_back(std::move(at));
      std::push_heap(open.begin(), open.end(), below);
      break;
    }
    diving = false;
    if (column < 0) continue;
    node zero{at.bound, made++, at.fixed, nullptr, column, 0, at.from, at.moved};
    zero.fixed.emplace_back(column, 0);
    at.side = 1;
    at.moved = 1 - at.moved;
    if (kept_bytes + basis_bytes <= most_basis_bytes) {
      zero.basis.reset(lp.getWarmStart());
      kept_bytes += basis_bytes;
    }
    open.push_back(std::move(zero));
    std::push_heap(open.begin(), open.end(), below);
    at.made = made++;
    diving = fix(at, column, 1);
  }
  std::int64_t left_open = value;
  if (!open.empty()) left_open = std::max(left_open, open.front().bound);
  for (std::size_t j = 0; j < n; ++j) lp.setColBounds(static_cast<int>(j), root_lo[j], root_hi[j]);
  bound = std::min(bound, left_open);
  out.stats.nodes += static_cast<int>(std::min<long>(nodes, INT32_MAX));
  resolve();
}

packing_solver::packing_solver(const packing& p) : s_(std::make_unique<state>(p)) {
  s_->out.chosen = p.start;
}
packing_solver::~packing_solver() = default;
packing_solver::packing_solver(packing_solver&&) noexcept = default;
packing_solver& packing_solver::operator=(packing_solver&&) noexcept = default;

const packing_result& packing_solver::result() const { return s_->out; }

void packing_solver::on_progress(std::function<void()> tick) { s_->watch.tick = std::move(tick); }

void packing_solver::more_columns(std::chrono::steady_clock::time_point deadline) {
  state& s = *s_;
  s.watch.deadline = deadline;
  s.start_stage(s.worth, 0);
  // Each heuristic begins only where the time left holds what it is
  // expected to take (first_trades_seconds_per_entry).
  if (!s.time_for(first_trades_seconds_per_entry)) return s.tell_count();
  if (!s.near) s.near.emplace(s.p.rows, s.p.columns);
  // With weights too: a choice is kept only when heavier, and where every
  // label fits the chains find it, which the windows and the search did
  // not (a jittered grid of 1245 cities by Zipf's weights, unproven in
  // 10 s, is now proven in 0.02 s).
  std::vector<char> traded = s.out.chosen;
  improve_by_swaps(*s.near, s.p.prefer, most_trades, &traded);
  improve_by_chains(*s.near, s.p.prefer, most_trades, &traded);
  s.offer(std::move(traded));
  // Each further choice only before the deadline, and only when the one in
  // hand is not already the most: where every label fits, the start's
  // trades and chains mostly place them all, and the regions' relaxations
  // would cost more than the rest of the run. The choice by degree comes
  // before the regions' relaxations, which run to the deadline on a large
  // group.
  if (s.left() <= 0) return s.tell_count();
  if (!s.settled() && s.time_for(by_degree_seconds_per_entry)) {
    std::vector<char> fresh = choose_by_degree(*s.near, s.p.prefer);
    improve_by_swaps(*s.near, s.p.prefer, most_trades, &fresh);
    improve_by_chains(*s.near, s.p.prefer, most_trades, &fresh);
    s.offer(std::move(fresh));
  }
  if (s.weighted && !s.settled() && s.left() > 0) {
    // The heaviest first, each where it fits, then windows around the
    // columns left out; before the regions' relaxations, which run to the
    // deadline on a large group: after them, on all 16487 places of the
    // contiguous United States by Zipf's weights under --hide-unlabelled,
    // a budget of 3 s placed 5.3 x 10^9 against 8.4 x 10^9, and on
    // uniform-4x4-len3to8-20000 the default budget 7.2 x 10^9 against
    // 8.6 x 10^9.
    std::vector<int> order(static_cast<std::size_t>(s.p.columns));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
      const auto u = static_cast<std::size_t>(a), v = static_cast<std::size_t>(b);
      return s.worth[u] != s.worth[v] ? s.worth[u] > s.worth[v] : s.p.prefer[u] > s.p.prefer[v];
    });
    std::vector<char> heavy(static_cast<std::size_t>(s.p.columns), 0);
    fill_greedily(*s.near, order, &heavy);
    std::vector<int> seeds;
    for (int i : order) {
      if (!heavy[static_cast<std::size_t>(i)] && seeds.size() < window_seeds) seeds.push_back(i);
    }
    const std::vector<double> w(s.worth.begin(), s.worth.end());
    improve_by_windows(*s.near, w, seeds, window, &heavy);
    s.offer(std::move(heavy));
  }
  s.walk();
  if (!s.settled() && s.p.columns > most_whole_heuristic && s.left() > 0) {
    // Their bound too: on a large group they can run to the deadline, and
    // leave no time for relax().
    const regions_relaxed r = relaxation_by_regions(s.p, s.worth, *s.near, region, &s.watch);
    s.round_values(r.value);
    if (r.bound >= s.value) s.bound = std::min(s.bound, r.bound);
    s.relaxed_bound = s.bound;
  }
  s.tell_count();
}

void packing_solver::relax(std::chrono::steady_clock::time_point deadline) {
  state& s = *s_;
  const timer took(&s.out.stats.count_seconds);
  s.watch.deadline = deadline;
  s.start_stage(s.worth, 0);
  s.tell_count();
  if (s.settled() || s.left() <= 0) return;
  if (s.p.columns > dense_region && s.dense()) {
    if (!s.near && !s.time_for(exclusions_seconds_per_entry)) return;
    if (!s.near) s.near.emplace(s.p.rows, s.p.columns);
    const std::int64_t b =
        relaxation_by_regions(s.p, s.worth, *s.near, dense_region, &s.watch).bound;
    if (b >= s.value) s.bound = std::min(s.bound, b);
    s.relaxed_bound = s.bound;
    s.tell_count();
    if (s.left() <= 0) return;
  }
  if (!s.time_for(loading_seconds_per_entry)) return;
  s.load_relaxation();
  s.take_relaxation_bound();
  if (s.lp.isProvenOptimal()) {
    s.round_relaxation();
    s.walk();
  }
  s.relaxed_bound = s.bound;
  s.tell_count();
}

void packing_solver::most_columns(std::chrono::steady_clock::time_point deadline) {
  state& s = *s_;
  const timer took(&s.out.stats.count_seconds);
  s.watch.deadline = deadline;
  s.start_stage(s.worth, 0);
  // relax()'s relaxation, where it ended, is the one to go on from.
  if (!s.settled() && s.left() > 0) {
    if ((!s.loaded || !s.lp.isProvenOptimal()) && s.time_for(loading_seconds_per_entry))
      s.load_relaxation();
    s.solve_stage();
  }
  // Bounds below a choice in hand would be the solver's numerical failure.
  if (s.bound < s.value) s.bound = std::accumulate(s.worth.begin(), s.worth.end(), std::int64_t{0});
  s.tell_count();
  s.out.proven = s.value == s.bound;
}

void packing_solver::most_preferred(std::chrono::steady_clock::time_point deadline) {
  state& s = *s_;
  if (!s.out.proven) return;
  const timer took(&s.out.stats.preferred_seconds);
  s.watch.deadline = deadline;
  std::vector<std::int64_t> weights(s.p.prefer.begin(), s.p.prefer.end());
  s.start_stage(std::move(weights), s.out.count);
  if (s.settled()) {
    s.out.best_kept = true;
    return;
  }
  if (!s.near) s.near.emplace(s.p.rows, s.p.columns);
  if (s.weighted) {
    // Windows that keep the weight, without proof: the count's relaxation
    // that the rest of this stage reads speaks of labels, not of weight.
    s.preferred_by_windows();
    s.out.best_kept = s.settled();
    return;
  }
  std::vector<char> traded = s.out.chosen;
  improve_by_swaps(*s.near, s.p.prefer, most_trades, &traded);
  s.offer(std::move(traded));
  if (s.settled() || s.left() <= 0) {
    s.out.best_kept = s.settled();
    return;
  }
  if (s.loaded && s.pool.moved()) {
    s.pool.restore(s.lp);
    s.resolve();
  }
  if (s.loaded && s.lp.isProvenOptimal()) {
    if (s.prefer_by_parts()) {
      s.out.best_kept = s.value == s.bound;
      return;
    }
    s.preferred_by_windows();
    s.aim_at_preferred();
  } else {
    // The count settled without a relaxation, as where every label fits:
    // the windows first, which cost far less than the relaxation.
    s.preferred_by_windows();
    if (s.settled() || s.left() <= 0) {
      s.out.best_kept = s.settled();
      return;
    }
    s.load_relaxation();
  }
  s.solve_stage();
  if (s.bound < s.value) s.bound = s.value + 1;
  s.out.best_kept = s.value == s.bound;
}
