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

}  // namespace

bool most_over_choices(const set_list& rows, const membership& in, std::span<const int> columns,
                       std::span<const double> coefficient, double* most) {
  std::vector<int> order;
  for (std::size_t k = 0; k < columns.size(); ++k) {
    if (coefficient[k] > 0) order.push_back(static_cast<int>(k));
  }
  if (order.size() > static_cast<std::size_t>(most_items)) return false;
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
  if (std::isnan(found)) return false;
  *most = found;
  return true;
}

checked_gomory::checked_gomory(const set_list& rows, int columns)
    : rows_(&rows),
      in_(std::make_shared<const membership>(rows, static_cast<std::size_t>(columns))) {
  gomory_.setLimit(longest_cut);
  gomory_.setLimitAtRoot(longest_cut);
}

void checked_gomory::generateCuts(const OsiSolverInterface& si, OsiCuts& cs,
                                  const CglTreeInfo info) {
  OsiCuts raw;
  gomory_.generateCuts(si, raw, info);
  std::vector<double> coefficient;
  for (int k = 0; k < raw.sizeRowCuts(); ++k) {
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
    if (!most_over_choices(*rows_, *in_, {row.getIndices(), coefficient.size()}, coefficient,
                           &most)) {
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
