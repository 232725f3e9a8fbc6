#include "mapopt/search.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <tuple>

#include "mapopt/heaviest.h"

// Column c's neighbours end up in near from start[c] up to start[c + 1]. Rows {0,1} and {0,1,2}
// give column 0 the list 1, 2: the second 1 is dropped because seen[1] is already 0. Stamping with
// c spares clearing seen between columns.
exclusions::exclusions(const set_list& rows, int columns)
    : start(static_cast<std::size_t>(columns) + 1, 0) {
  const membership in(rows, static_cast<std::size_t>(columns));
  std::vector<int> seen(static_cast<std::size_t>(columns), -1);
  for (int c = 0; c < columns; ++c) {
    for (int r : in.of(c)) {
      for (int q : rows[static_cast<std::size_t>(r)]) {
        if (q == c || seen[static_cast<std::size_t>(q)] == c) continue;
        seen[static_cast<std::size_t>(q)] = c;
        near.push_back(q);
      }
    }
    std::sort(near.begin() + static_cast<std::ptrdiff_t>(start[static_cast<std::size_t>(c)]),
              near.end());
    start[static_cast<std::size_t>(c) + 1] = near.size();
  }
}

// Keeps each free column's entry in open in step with its count of free neighbours. On the path
// 0-1-2 with no preference, 0 goes first with degree 1, 1 is taken out, and 2 falls to degree 0
// and is chosen next.
std::vector<char> choose_by_degree(const exclusions& x, const std::vector<char>& prefer) {
  const std::size_t n = prefer.size();
  std::vector<char> chosen(n, 0), out(n, 0);
  std::vector<int> degree(n);
  // Buckets by (degree, not preferred): a set ordered by key then column.
  std::set<std::tuple<int, int, int>> open;
  for (std::size_t c = 0; c < n; ++c) {
    degree[c] = static_cast<int>(x.of(static_cast<int>(c)).size());
    open.emplace(degree[c], prefer[c] ? 0 : 1, static_cast<int>(c));
  }
  const auto key = [&](int c) {
    const auto u = static_cast<std::size_t>(c);
    return std::tuple{degree[u], prefer[u] ? 0 : 1, c};
  };
  while (!open.empty()) {
    const int c = std::get<2>(*open.begin());
    open.erase(open.begin());
    chosen[static_cast<std::size_t>(c)] = 1;
    out[static_cast<std::size_t>(c)] = 1;
    for (int q : x.of(c)) {
      if (out[static_cast<std::size_t>(q)]) continue;
      out[static_cast<std::size_t>(q)] = 1;
      open.erase(key(q));
      for (int r : x.of(q)) {
        if (out[static_cast<std::size_t>(r)]) continue;
        // The key is computed from degree, so the entry has to go before the count changes;
        // afterwards it could no longer be found and would stay in the set.
        open.erase(key(r));
        --degree[static_cast<std::size_t>(r)];
        open.insert(key(r));
      }
    }
  }
  return chosen;
}

std::vector<int> breadth_first(const exclusions& x) {
  const std::size_t n = x.start.size() - 1;
  std::vector<int> order;
  std::vector<char> seen(n, 0);
  for (std::size_t s = 0; s < n; ++s) {
    if (seen[s]) continue;
    seen[s] = 1;
    order.push_back(static_cast<int>(s));
    // order serves as its own queue: columns appended in the loop extend it, and it ends when the
    // part of the graph holding s is used up.
    for (std::size_t k = order.size() - 1; k < order.size(); ++k) {
      for (int q : x.of(order[k])) {
        if (!seen[static_cast<std::size_t>(q)]) {
          seen[static_cast<std::size_t>(q)] = 1;
          order.push_back(q);
        }
      }
    }
  }
  return order;
}

// Columns already in chosen stay and block their neighbours first; after that the earlier of two
// conflicting columns in order wins. A column missing from order is not added.
void fill_greedily(const exclusions& x, std::span<const int> order, std::vector<char>* chosen) {
  std::vector<char> blocked(chosen->size(), 0);
  for (std::size_t c = 0; c < chosen->size(); ++c) {
    if (!(*chosen)[c]) continue;
    for (int q : x.of(static_cast<int>(c))) blocked[static_cast<std::size_t>(q)] = 1;
  }
  for (int c : order) {
    const auto u = static_cast<std::size_t>(c);
    if ((*chosen)[u] || blocked[u]) continue;
    (*chosen)[u] = 1;
    for (int q : x.of(c)) blocked[static_cast<std::size_t>(q)] = 1;
  }
}

namespace {

// The exact search's limit in one window, in nodes of about 1.5 us.
constexpr long most_window_nodes = 20000;

// A choice with, for each column, how many chosen columns it excludes.
struct swapper {
  // Derives tight from the choice as it stands, but leaves size at 0 for the caller to set.
  swapper(const exclusions& ex, const std::vector<char>& k, std::vector<char>* c)
      : x(ex), keep(k), chosen(*c), tight(c->size(), 0), mark(c->size(), -1) {
    for (std::size_t v = 0; v < chosen.size(); ++v) {
      if (chosen[v]) add_tightness(static_cast<int>(v), 1);
    }
  }
  void add_tightness(int v, int by) {
    for (int q : x.of(v)) tight[static_cast<std::size_t>(q)] += by;
  }
  void choose(int v) {
    chosen[static_cast<std::size_t>(v)] = 1;
    add_tightness(v, 1);
    queue.push_back(v);
    ++size;
  }
  // Unchooses v; a column that only one chosen column now keeps out
  // gives that one a trade to look at again.
  void drop(int v) {
    chosen[static_cast<std::size_t>(v)] = 0;
    add_tightness(v, -1);
    --size;
    // The counts have just gone down, so a one-tight q was at two before, and the chosen t found
    // here is the one left.
    for (int q : x.of(v)) {
      if (!one_tight(q)) continue;
      for (int t : x.of(q)) {
        if (chosen[static_cast<std::size_t>(t)]) queue.push_back(t);
      }
    }
  }
  bool free(int u) const {
    return !chosen[static_cast<std::size_t>(u)] && tight[static_cast<std::size_t>(u)] == 0;
  }
  bool one_tight(int u) const {
    return !chosen[static_cast<std::size_t>(u)] && tight[static_cast<std::size_t>(u)] == 1;
  }
  // Trades chosen v for two columns that only v kept out and that exclude
  // nothing of each other, taking any column the trade frees as well.
  int trade_for_two(int v);
  // Trades chosen v, not marked to keep, for a marked column only v kept out.
  bool trade_for_kept(int v);
  // Takes every free column, then the trades of the queue, up to `steps`.
  void settle(long steps);

  const exclusions& x;
  const std::vector<char>& keep;
  std::vector<char>& chosen;
  std::vector<int> tight, mark, candidates, queue;
  long size = 0;  // chosen columns
};

// Works as a stack, and stale entries count against steps too. Trades cannot go round in circles:
// one for two raises the size, and one for a kept column holds the size and adds a marked column.
void swapper::settle(long steps) {
  while (!queue.empty() && steps-- > 0) {
    const int v = queue.back();
    queue.pop_back();
    if (!chosen[static_cast<std::size_t>(v)]) continue;
    for (int q : x.of(v)) {
      for (int t : x.of(q)) {
        if (free(t)) choose(t);
      }
    }
    if (trade_for_two(v) == 0) trade_for_kept(v);
  }
  queue.clear();
}

// Each candidate has v as its only chosen neighbour, so any two that do not exclude each other can
// replace it. If the candidates are 3, 5 and 8 and 3 excludes only 5 of them, the pair 3, 8 is
// taken.
int swapper::trade_for_two(int v) {
  candidates.clear();
  for (int u : x.of(v)) {
    if (one_tight(u)) candidates.push_back(u);
  }
  // Marked columns first, so that a trade keeps them where it can.
  std::stable_partition(candidates.begin(), candidates.end(),
                        [&](int u) { return keep[static_cast<std::size_t>(u)] != 0; });
  for (std::size_t a = 0; a + 1 < candidates.size(); ++a) {
    const int u = candidates[a];
    // A mark left from an earlier call still holds, since mark[q] == u says only that u excludes
    // q, and the graph does not change.
    for (int q : x.of(u)) mark[static_cast<std::size_t>(q)] = u;
    for (std::size_t b = a + 1; b < candidates.size(); ++b) {
      const int w = candidates[b];
      if (mark[static_cast<std::size_t>(w)] == u) continue;
      drop(v);
      choose(u);
      choose(w);
      int gained = 1;
      for (int q : x.of(v)) {
        if (free(q)) {
          choose(q);
          ++gained;
        }
      }
      return gained;
    }
  }
  return 0;
}

bool swapper::trade_for_kept(int v) {
  if (keep[static_cast<std::size_t>(v)]) return false;
  for (int u : x.of(v)) {
    if (one_tight(u) && keep[static_cast<std::size_t>(u)]) {
      drop(v);
      choose(u);
      for (int q : x.of(v)) {
        if (free(q)) choose(q);
      }
      return true;
    }
  }
  return false;
}

// The search of improve_by_chains(). A column whose chains all failed is
// not tried again until a chain succeeds and the choice changes (`phase`),
// so that a round over all columns looks at each column's neighbours a few
// times at most.
struct chainer {
  int most_depth = 0;
  const exclusions& x;
  const std::vector<char>& keep;
  std::vector<char>& chosen;
  std::vector<int> held;  // per column, its chosen neighbours
  std::vector<long> dead;
  std::vector<char> on_path;
  long phase = 1;
  long steps;

  chainer(const exclusions& ex, const std::vector<char>& k, std::vector<char>& c, long s)
      : x(ex),
        keep(k),
        chosen(c),
        held(c.size(), 0),
        dead(c.size(), 0),
        on_path(c.size(), 0),
        steps(s) {
    for (std::size_t v = 0; v < c.size(); ++v) {
      if (c[v]) set(static_cast<int>(v), true);
    }
  }

  void set(int column, bool on) {
    chosen[static_cast<std::size_t>(column)] = on ? 1 : 0;
    for (int q : x.of(column)) held[static_cast<std::size_t>(q)] += on ? 1 : -1;
  }

  int chosen_near(int column) const {
    for (int q : x.of(column)) {
      if (chosen[static_cast<std::size_t>(q)]) return q;
    }
    return -1;
  }

  // Brings in `in`, which excludes one chosen column, and takes that one
  // out; then ends the chain with a column that fits where it was, or goes
  // on from one that excludes one chosen column. True when a column was
  // added; otherwise the choice is as it was.
  bool extend(int in, int depth) {
    const int out = chosen_near(in);
    set(out, false);
    set(in, true);
    on_path[static_cast<std::size_t>(in)] = on_path[static_cast<std::size_t>(out)] = 1;
    const auto open = [&](int q, int held_by) {
      const auto u = static_cast<std::size_t>(q);
      return !chosen[u] && !on_path[u] && held[u] == held_by;
    };
    bool done = false;
    for (int pass = 0; pass < 2 && !done; ++pass) {
      for (int q : x.of(out)) {
        if (open(q, 0) && keep[static_cast<std::size_t>(q)] == (pass == 0 ? 1 : 0)) {
          set(q, true);
          done = true;
          break;
        }
      }
    }
    for (int pass = 0; pass < 2 && !done && depth < most_depth; ++pass) {
      for (int q : x.of(out)) {
        if (--steps < 0) break;
        if (open(q, 1) && dead[static_cast<std::size_t>(q)] != phase &&
            keep[static_cast<std::size_t>(q)] == (pass == 0 ? 1 : 0) && extend(q, depth + 1)) {
          done = true;
          break;
        }
      }
    }
    on_path[static_cast<std::size_t>(in)] = on_path[static_cast<std::size_t>(out)] = 0;
    if (!done) {
      set(in, false);
      set(out, true);
      dead[static_cast<std::size_t>(in)] = phase;
    }
    return done;
  }
};

}  // namespace

int improve_by_chains(const exclusions& x, const std::vector<char>& keep, long steps,
                      std::vector<char>* chosen) {
  chainer c(x, keep, *chosen, steps);
  int added = 0;
  // The shortest chains first, which move the fewest labels: rounds of
  // chains of at most 1, 2, 4, ... 256 steps.
  for (c.most_depth = 0; c.most_depth < 256 && c.steps > 0; c.most_depth = 2 * c.most_depth + 1) {
    ++c.phase;
    for (bool again = true; again && c.steps > 0;) {
      again = false;
      for (std::size_t v = 0; v < chosen->size() && c.steps > 0; ++v) {
        if ((*chosen)[v]) continue;
        const int column = static_cast<int>(v);
        if (c.held[v] == 0) {
          c.set(column, true);
        } else if (c.held[v] != 1 || c.dead[v] == c.phase || !c.extend(column, 0)) {
          continue;
        }
        ++added;
        ++c.phase;
        again = true;
      }
    }
  }
  return added;
}

int improve_by_swaps(const exclusions& x, const std::vector<char>& keep, long steps,
                     std::vector<char>* chosen) {
  swapper s(x, keep, chosen);
  const long before = std::count(chosen->begin(), chosen->end(), 1);
  s.size = before;
  for (std::size_t v = 0; v < chosen->size(); ++v) {
    if (s.free(static_cast<int>(v))) s.choose(static_cast<int>(v));
  }
  // Pushed from the highest down, because settle() takes from the back and so starts at the lowest
  // column.
  for (std::size_t v = chosen->size(); v-- > 0;) {
    if ((*chosen)[v]) s.queue.push_back(static_cast<int>(v));
  }
  s.settle(steps);
  return static_cast<int>(s.size - before);
}

// Renumbers the columns as items, heaviest first, for a search that works on item sets. Columns 4,
// 7, 9 weighing 1, 3, 2 become items 2, 0, 1, and slot holds (4,2), (7,0), (9,1) to turn a
// neighbour into its item.
double heaviest_choice(const exclusions& x, std::span<const int> columns,
                       std::span<const double> weight, double floor, long most_nodes,
                       std::vector<int>* chosen) {
  std::vector<int> items(columns.begin(), columns.end());
  std::stable_sort(items.begin(), items.end(), [&](int a, int b) {
    return weight[static_cast<std::size_t>(a)] > weight[static_cast<std::size_t>(b)];
  });
  std::vector<std::pair<int, int>> slot;  // (column, item), sorted by column
  for (std::size_t k = 0; k < items.size(); ++k) slot.emplace_back(items[k], static_cast<int>(k));
  std::sort(slot.begin(), slot.end());
  auto search = std::make_unique<heaviest_search>();
  search->most_nodes = most_nodes;
  item_set all, best;
  for (std::size_t k = 0; k < items.size(); ++k) {
    all.set(static_cast<int>(k));
    search->weight[k] = weight[static_cast<std::size_t>(items[k])];
    for (int q : x.of(items[k])) {
      // Items start at 0, so {q, 0} sorts no later than q's own slot; a neighbour outside columns
      // has none and is skipped.
      const auto at = std::lower_bound(slot.begin(), slot.end(), std::pair{q, 0});
      if (at != slot.end() && at->first == q) search->excludes[k].set(at->second);
    }
  }
  const double found = search->heaviest(all, floor, &best);
  if (found > floor) {
    chosen->clear();
    for (std::size_t k = 0; k < items.size(); ++k) {
      if (best.has(static_cast<int>(k))) chosen->push_back(items[k]);
    }
  }
  return found;
}

// Each window starts from the choice the earlier ones left. Where a chosen column of weight 3 can
// give way to two of weight 2, now is 3, found is 4 and the gain is 1.
double improve_by_windows(const exclusions& x, std::span<const double> weight,
                          std::span<const int> seeds, int size, std::vector<char>* chosen) {
  std::vector<char> in_window(chosen->size(), 0);
  std::vector<int> window, items, best;
  double gained = 0;
  for (int seed : seeds) {
    // The window, breadth first from the seed.
    window.assign(1, seed);
    in_window[static_cast<std::size_t>(seed)] = 1;
    for (std::size_t k = 0; k < window.size(); ++k) {
      for (int q : x.of(window[k])) {
        if (window.size() == static_cast<std::size_t>(size)) break;
        if (in_window[static_cast<std::size_t>(q)]) continue;
        in_window[static_cast<std::size_t>(q)] = 1;
        window.push_back(q);
      }
    }
    // Its columns that no chosen column outside excludes, and the weight
    // the choice has in it now.
    items.clear();
    double now = 0;
    for (int u : window) {
      const auto ui = static_cast<std::size_t>(u);
      now += (*chosen)[ui] ? weight[ui] : 0;
      const std::span<const int> near = x.of(u);
      // In a valid choice a chosen column has no chosen neighbour, so it is not blocked: the
      // present choice is among those searched, and the blocked columns are already unchosen.
      const bool blocked = std::any_of(near.begin(), near.end(), [&](int q) {
        return (*chosen)[static_cast<std::size_t>(q)] && !in_window[static_cast<std::size_t>(q)];
      });
      if (!blocked) items.push_back(u);
    }
    // The margin keeps rounding in the sums from passing as a gain; a NaN result fails the
    // comparison below and leaves the window as it was.
    const double found = heaviest_choice(x, items, weight, now + 1e-9, most_window_nodes, &best);
    if (found > now + 1e-9) {
      for (int u : window) (*chosen)[static_cast<std::size_t>(u)] = 0;
      for (int u : best) (*chosen)[static_cast<std::size_t>(u)] = 1;
      gained += found - now;
    }
    for (int u : window) in_window[static_cast<std::size_t>(u)] = 0;
  }
  return gained;
}
