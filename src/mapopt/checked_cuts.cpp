#include "mapopt/checked_cuts.h"

#include <OsiCuts.hpp>
#include <OsiRowCut.hpp>
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "mapopt/heaviest.h"

namespace {

// The most nonzeros of a cut CglGomory is asked for. Long cuts matter: held
// to 64, the root bound of a group of 12188 positions stalled at 4884.2
// against its optimum 4883, which cuts of up to 100 reach. At most
// most_items of them may be positive for the check.
constexpr int longest_cut = 1000;
// Cuts only from rows whose variable is at least this far from whole:
// fewer cuts a round, each cheaper to find, and the bound as good. With
// CglGomory's 0.05, a group of 44063 positions took 2 s a round and was
// not proven in 10 s, a map of 10000 cities not in 10 s either; with 0.3
// both were, in 8.7 s and 1.4 s.
constexpr double least_fraction = 0.3;
// The search's budget for one cut and for all cuts of one call, in nodes
// of about 1.5 us: with 5000 a cut, a map of 10000 cities took 5.3 s to
// prove its count, refusing 574 cuts; with 20000, 2.4 s, refusing 10.
constexpr long most_nodes_per_cut = 20000;
constexpr long most_nodes_per_call = 100000000;

}  // namespace

bool most_over_choices(const set_list& rows, const membership& in, std::span<const int> columns,
                       std::span<const double> coefficient, double* most, long* nodes) {
  std::vector<int> order;
  for (std::size_t k = 0; k < columns.size(); ++k) {
    if (coefficient[k] > 0) order.push_back(static_cast<int>(k));
  }
  // Heaviest first; ties by column, so that the search is the same each time.
  std::sort(order.begin(), order.end(), [&](int a, int b) {
    const auto ua = static_cast<std::size_t>(a), ub = static_cast<std::size_t>(b);
    return coefficient[ua] != coefficient[ub] ? coefficient[ua] > coefficient[ub]
                                              : columns[ua] < columns[ub];
  });
  std::vector<std::pair<int, int>> local;  // (column, bit), sorted by column
  for (std::size_t k = 0; k < order.size(); ++k)
    local.emplace_back(columns[static_cast<std::size_t>(order[k])], static_cast<int>(k));
  std::sort(local.begin(), local.end());
  auto s = std::make_unique<heaviest_search>();
  s->most_nodes = std::min(*nodes, most_nodes_per_cut);
  item_set all;
  for (std::size_t k = 0; k < order.size(); ++k) {
    all.set(static_cast<int>(k));
    s->weight[k] = coefficient[static_cast<std::size_t>(order[k])];
    for (int r : in.of(columns[static_cast<std::size_t>(order[k])])) {
      for (int q : rows[static_cast<std::size_t>(r)]) {
        const auto at = std::lower_bound(local.begin(), local.end(), std::pair{q, 0});
        if (at != local.end() && at->first == q && at->second != static_cast<int>(k))
          s->excludes[k].set(at->second);
      }
    }
  }
  item_set chosen;
  const double found = s->heaviest(all, *most, &chosen);
  *nodes -= std::min(s->nodes, *nodes);
  *most = found;
  return true;
}

checked_gomory::checked_gomory(const set_list& rows, int columns, solve_watch* watch)
    : rows_(&rows),
      watch_(watch),
      in_(std::make_shared<const membership>(rows, static_cast<std::size_t>(columns))) {
  gomory_.setLimit(longest_cut);
  gomory_.setLimitAtRoot(longest_cut);
  gomory_.setAway(least_fraction);
  gomory_.setAwayAtRoot(least_fraction);
}

void checked_gomory::generateCuts(const OsiSolverInterface& si, OsiCuts& cs,
                                  const CglTreeInfo info) {
  if (watch_->check()) return;
  OsiCuts raw;
  gomory_.generateCuts(si, raw, info);
  // The cuts that the relaxation's solution violates most for their
  // length are checked first, while the budget lasts.
  const double* x = si.getColSolution();
  std::vector<std::pair<double, int>> order;
  for (int k = 0; k < raw.sizeRowCuts(); ++k) {
    const OsiRowCut& cut = raw.rowCut(k);
    const CoinPackedVector& row = cut.row();
    double ax = 0, norm = 0;
    for (int e = 0; e < row.getNumElements(); ++e) {
      ax += row.getElements()[e] * x[row.getIndices()[e]];
      norm += row.getElements()[e] * row.getElements()[e];
    }
    const double violation = std::max(ax - cut.ub(), cut.lb() - ax);
    order.emplace_back(-violation / std::sqrt(norm + 1e-12), k);
  }
  std::stable_sort(order.begin(), order.end());
  long budget = most_nodes_per_call;
  std::vector<double> coefficient;
  for (const auto& [efficacy, k] : order) {
    OsiRowCut cut = raw.rowCut(k);
    const bool at_most = cut.ub()<COIN_DBL_MAX, at_least = cut.lb()> - COIN_DBL_MAX;
    if (at_most == at_least) {
      ++tally->refused;
      continue;
    }
    // a.x >= b is -a.x <= -b.
    const CoinPackedVector& row = cut.row();
    const double sign = at_most ? 1.0 : -1.0;
    coefficient.assign(row.getElements(), row.getElements() + row.getNumElements());
    double size = 1;
    for (double& a : coefficient) {
      a *= sign;
      size += std::abs(a);
    }
    // Proving the cut's own right-hand side, with a margin for the
    // rounding of sums, is enough: the search's threshold.
    const double margin = 1e-9 * size;
    const double threshold = sign * (at_most ? cut.ub() : cut.lb()) + margin;
    double most = threshold;
    if (budget == 0 || watch_->check() ||
        !most_over_choices(*rows_, *in_, {row.getIndices(), coefficient.size()}, coefficient, &most,
                           &budget)) {
      ++tally->refused;
      continue;
    }
    // Found above the threshold is the exact most, which the tableau's
    // right-hand side missed; at or below it, a bound as good.
    if (most > threshold) ++tally->wrong;
    const double proven = most > threshold ? most + margin : std::min(threshold, most + margin);
    if (at_most) {
      cut.setUb(proven);
    } else {
      cut.setLb(-proven);
    }
    cut.setGloballyValid();
    cs.insert(cut);
    ++tally->kept;
  }
}
