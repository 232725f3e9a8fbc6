#include "mapopt/search.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "mapopt/heaviest.h"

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

// A choice with, for each column, how many chosen columns it excludes.
struct swapper {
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
  }
  // Unchooses v; a column that only one chosen column now keeps out
  // gives that one a trade to look at again.
  void drop(int v) {
    chosen[static_cast<std::size_t>(v)] = 0;
    add_tightness(v, -1);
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

  const exclusions& x;
  const std::vector<char>& keep;
  std::vector<char>& chosen;
  std::vector<int> tight, mark, candidates, queue;
};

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

}  // namespace

int improve_by_swaps(const exclusions& x, const std::vector<char>& keep, long steps,
                     std::vector<char>* chosen) {
  swapper s(x, keep, chosen);
  int gained = 0;
  for (std::size_t v = 0; v < chosen->size(); ++v) {
    if (s.free(static_cast<int>(v))) {
      s.choose(static_cast<int>(v));
      ++gained;
    }
  }
  for (std::size_t v = chosen->size(); v-- > 0;) {
    if ((*chosen)[v]) s.queue.push_back(static_cast<int>(v));
  }
  while (!s.queue.empty() && steps-- > 0) {
    const int v = s.queue.back();
    s.queue.pop_back();
    if (!(*chosen)[static_cast<std::size_t>(v)]) continue;
    const int more = s.trade_for_two(v);
    gained += more;
    if (more == 0 && s.trade_for_kept(v)) continue;
  }
  return gained;
}

double improve_by_windows(const exclusions& x, std::span<const double> weight,
                          std::span<const int> seeds, int size, std::vector<char>* chosen) {
  const std::size_t n = chosen->size();
  std::vector<int> slot(n, -1), window, items;
  auto search = std::make_unique<heaviest_search>();
  search->most_nodes = 20000;
  double gained = 0;
  for (int seed : seeds) {
    // The window: breadth first from the seed.
    window.assign(1, seed);
    slot[static_cast<std::size_t>(seed)] = 0;
    for (std::size_t k = 0; k < window.size() && window.size() < static_cast<std::size_t>(size);
         ++k) {
      for (int q : x.of(window[k])) {
        if (slot[static_cast<std::size_t>(q)] >= 0 ||
            window.size() == static_cast<std::size_t>(size))
          continue;
        slot[static_cast<std::size_t>(q)] = 0;
        window.push_back(q);
      }
    }
    // The free columns of the window, heaviest first, and the weight the
    // choice has there now.
    items.clear();
    double now = 0;
    for (int u : window) {
      const auto ui = static_cast<std::size_t>(u);
      now += (*chosen)[ui] ? weight[ui] : 0;
      const std::span<const int> near = x.of(u);
      const bool blocked = std::any_of(near.begin(), near.end(), [&](int q) {
        return (*chosen)[static_cast<std::size_t>(q)] && slot[static_cast<std::size_t>(q)] < 0;
      });
      if (!blocked && weight[ui] > 0) items.push_back(u);
    }
    std::stable_sort(items.begin(), items.end(), [&](int a, int b) {
      return weight[static_cast<std::size_t>(a)] > weight[static_cast<std::size_t>(b)];
    });
    for (std::size_t k = 0; k < items.size(); ++k)
      slot[static_cast<std::size_t>(items[k])] = static_cast<int>(k) + 1;
    for (std::size_t k = 0; k < items.size(); ++k) {
      search->weight[k] = weight[static_cast<std::size_t>(items[k])];
      search->excludes[k] = item_set{};
      for (int q : x.of(items[k])) {
        const int s = slot[static_cast<std::size_t>(q)];
        if (s > 0) search->excludes[k].set(s - 1);
      }
    }
    item_set all, best;
    for (std::size_t k = 0; k < items.size(); ++k) all.set(static_cast<int>(k));
    search->nodes = 0;
    const double found = search->heaviest(all, now + 1e-9, &best);
    if (!std::isnan(found) && found > now + 1e-9) {
      for (int u : window) (*chosen)[static_cast<std::size_t>(u)] = 0;
      for (std::size_t k = 0; k < items.size(); ++k) {
        if (best.has(static_cast<int>(k))) (*chosen)[static_cast<std::size_t>(items[k])] = 1;
      }
      gained += found - now;
    }
    for (int u : window) slot[static_cast<std::size_t>(u)] = -1;
  }
  return gained;
}
