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
// to 64, uniform-2x6-len2to5-10000 of the benchmark took 10.1 s against
// 2.2 s. At most most_items of them may be positive for the check.
constexpr int longest_cut = 1000;
// Cuts only from rows whose variable is at least this far from whole:
// fewer cuts a round, each cheaper to find, and the bound as good. On the
// same map CglGomory's 0.05 took 4.4 s, and 0.4 left it unproven in 10 s.
constexpr double least_fraction = 0.3;
// The search's limit for one cut, in nodes of about 1.5 us: 2000 took the
// same map to 1.8 s against 2.4 s, but uniform-3x3-len1to3-25000 to 4.4 s
// against 2.9 s.
constexpr long most_nodes_per_cut = 20000;
// A cut's columns are first searched by elimination, in tables of at most
// this many entries in all (9 MiB): the cuts' graphs have widths of 2 to
// 13, and this took uniform-2x6-len2to5-10000 from 1.27-1.36 s to
// 0.70-0.76 s and uniform-1x4-len2to4-32767 from 8.7-9.3 s to 5.5-6.9 s.
constexpr long most_entries_per_cut = long{1} << 20;
// A round stops checking after this many cuts refused in a row: the
// refused ones ran the search to its limit, and they come in runs. On the
// Netherlands' 1407 places by population under --hide-unlabelled, 143 of
// a round's 371 cuts were refused, taking 3.4 of its 4.2 s.
constexpr int most_refused_in_row = 8;

// The cuts of `raw`, those the solution `x` violates most for their
// length first.
std::vector<int> by_efficacy(const OsiCuts& raw, const double* x) {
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
  std::vector<int> out;
  for (const auto& [efficacy, k] : order) out.push_back(k);
  return out;
}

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
  std::vector<std::pair<int, int>> local;  // (column, item), sorted by column
  for (std::size_t k = 0; k < order.size(); ++k)
    local.emplace_back(columns[static_cast<std::size_t>(order[k])], static_cast<int>(k));
  std::sort(local.begin(), local.end());
  auto s = std::make_unique<heaviest_search>();
  s->most_nodes = most_nodes_per_cut;
  s->most_entries = most_entries_per_cut;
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

double gomory_round_seconds(const OsiSolverInterface& lp) {
  const double* x = lp.getColSolution();
  long far = 0;
  for (int i = 0; i < lp.getNumCols(); ++i) {
    const double f = x[i] - std::floor(x[i]);
    far += std::min(f, 1 - f) >= least_fraction;
  }
  return 20e-9 * static_cast<double>(far) * lp.getNumRows();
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

// A cut a.x <= b (or a.x >= b, which is -a.x <= -b) is kept with the
// right-hand side the exact search proves for its columns. Proving the
// cut's own b is enough: that is the search's threshold. Found above it,
// the most is exact, and the tableau's b was wrong; at or below it, a
// bound as good. The search adds coefficients in doubles, and a sum of k
// of them is off by at most k 2^-53 times their total: the threshold and
// the proven bound are each raised by eight times that. A fixed margin of
// 10^-9 of the total had cost the bound its dual times the margin on each
// cut: with weights in the billions, the whole bound of a group stayed a
// few units above its optimum (classic-1000 by uniform weights unproven
// in 10 s, now proven in 0.06 s).
bool checked_gomory::check(OsiRowCut* cut) {
  const bool at_most = cut->ub()<COIN_DBL_MAX, at_least = cut->lb()> - COIN_DBL_MAX;
  if (at_most == at_least) return false;
  const CoinPackedVector& row = cut->row();
  const double sign = at_most ? 1.0 : -1.0;
  std::vector<double> coefficient(row.getElements(), row.getElements() + row.getNumElements());
  double size = 1;
  for (double& a : coefficient) {
    a *= sign;
    size += std::abs(a);
  }
  const double margin = size * static_cast<double>(coefficient.size() + 1) * 0x1p-50;
  const double threshold = sign * (at_most ? cut->ub() : cut->lb()) + margin;
  double most = threshold;
  if (!most_over_choices(*rows_, *in_, {row.getIndices(), coefficient.size()}, coefficient, &most))
    return false;
  if (most > threshold) ++tally->wrong;
  const double proven = most + margin;
  if (at_most) {
    cut->setUb(proven);
  } else {
    cut->setLb(-proven);
  }
  cut->setGloballyValid();
  return true;
}

void checked_gomory::generateCuts(const OsiSolverInterface& si, OsiCuts& cs,
                                  const CglTreeInfo info) {
  if (watch_->check()) return;
  OsiCuts raw;
  gomory_.generateCuts(si, raw, info);
  int refused_in_row = 0;
  for (int k : by_efficacy(raw, si.getColSolution())) {
    OsiRowCut cut = raw.rowCut(k);
    if (refused_in_row >= most_refused_in_row || watch_->check() || !check(&cut)) {
      ++tally->refused;
      ++refused_in_row;
      continue;
    }
    refused_in_row = 0;
    cs.insert(cut);
    ++tally->kept;
  }
}
