#include "mapopt/cliques.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <functional>

namespace {

// A position excluding more than this many others is covered by its sets.
constexpr std::size_t most_near = 64;
// Past this many largest sets through one position, the rest of its sets
// come from its city and the sweep.
constexpr int most_cliques = 256;
// The most indices the searches' rows of one group may hold (64 MiB), so
// that no pattern of neighbours can make them outgrow the model.
constexpr std::size_t most_row_items = std::size_t{1} << 24;

// The positions each position of a group excludes, in local indices,
// ascending; `crowded` where there are more than most_near.
struct neighbourhoods {
  std::vector<std::vector<int>> near;
  std::vector<char> crowded;
};

// None when the deadline passes first.
std::optional<neighbourhoods> find_neighbours(const conflicts& c, const reduced& red,
                                              const membership& in, const group& g,
                                              const std::vector<int>& local,
                                              std::chrono::steady_clock::time_point deadline) {
  const std::size_t n = g.positions.size();
  neighbourhoods out{std::vector<std::vector<int>>(n), std::vector<char>(n, 0)};
  std::vector<std::size_t> seen(n, n);
  const auto city = [&](std::size_t k) {
    return c.positions[static_cast<std::size_t>(g.positions[k])].city;
  };
  for (std::size_t i = 0; i < n; ++i) {
    if (i % 256 == 0 && std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::vector<int>& near = out.near[i];
    const auto note = [&](int j) {
      if (j == static_cast<int>(i) || seen[static_cast<std::size_t>(j)] == i) return;
      seen[static_cast<std::size_t>(j)] = i;
      near.push_back(j);
    };
    for (std::size_t k = i; k-- > 0 && city(k) == city(i);) note(static_cast<int>(k));
    for (std::size_t k = i + 1; k < n && city(k) == city(i); ++k) note(static_cast<int>(k));
    for (int s : in.of(g.positions[i])) {
      for (int q : red.sets[static_cast<std::size_t>(s)]) note(local[static_cast<std::size_t>(q)]);
      if (near.size() > most_near) break;
    }
    if (near.size() > most_near) {
      near.clear();
      out.crowded[i] = 1;
    }
    std::sort(near.begin(), near.end());
  }
  return out;
}

// The largest sets of pairwise excluding positions through one position v,
// by the search of Bron and Kerbosch with pivots over v's neighbours as
// bits: `adjacent[k]` holds the neighbours that neighbour k excludes.
struct clique_search {
  std::uint64_t adjacent[most_near];
  const std::vector<int>* near = nullptr;
  int v = 0;
  int found = 0;
  set_list* rows = nullptr;
  std::vector<int> row;

  // Every largest set holding `taken`, more of `open` and none of
  // `closed`; false when more than most_cliques were found.
  bool expand(std::uint64_t taken, std::uint64_t open, std::uint64_t closed) {
    if ((open | closed) == 0) return report(taken);
    std::uint64_t pivot_excludes = 0;
    for (std::uint64_t b = open | closed; b != 0; b &= b - 1) {
      const std::uint64_t a = adjacent[std::countr_zero(b)];
      if (std::popcount(open & a) > std::popcount(open & pivot_excludes)) pivot_excludes = a;
    }
    for (std::uint64_t b = open & ~pivot_excludes; b != 0; b &= b - 1) {
      const int k = std::countr_zero(b);
      const std::uint64_t bit = std::uint64_t{1} << k;
      if (!expand(taken | bit, open & adjacent[k], closed & adjacent[k])) return false;
      open &= ~bit;
      closed |= bit;
    }
    return true;
  }
  bool report(std::uint64_t taken) {
    if (taken == 0) return true;
    if (++found > most_cliques) return false;
    row.assign(1, v);
    for (std::uint64_t b = taken; b != 0; b &= b - 1)
      row.push_back((*near)[static_cast<std::size_t>(std::countr_zero(b))]);
    std::sort(row.begin(), row.end());
    rows->add(row);
    return true;
  }
};

// The largest sets through position v of the group, written to `rows`
// when none holds a position closed to it: those below v whose search
// completed. False when the search grew past most_cliques. `bit` holds -1
// for every position on entry and on return; in between it gives each of
// v's neighbours its bit.
bool search_through(std::size_t v, const neighbourhoods& nb, const std::vector<char>& complete,
                    const std::function<bool(int, int)>& excludes, std::vector<int>& bit,
                    clique_search* search) {
  const std::vector<int>& near = nb.near[v];
  for (std::size_t b = 0; b < near.size(); ++b)
    bit[static_cast<std::size_t>(near[b])] = static_cast<int>(b);
  std::uint64_t open = 0, closed = 0;
  for (std::size_t a = 0; a < near.size(); ++a) {
    search->adjacent[a] = 0;
    const auto x = static_cast<std::size_t>(near[a]);
    if (nb.crowded[x]) {
      for (std::size_t b = 0; b < near.size(); ++b) {
        if (a != b && excludes(near[a], near[b])) search->adjacent[a] |= std::uint64_t{1} << b;
      }
    } else {
      std::uint64_t excluded = 0;
      for (int q : nb.near[x]) {
        if (const int b = bit[static_cast<std::size_t>(q)]; b >= 0)
          excluded |= std::uint64_t{1} << b;
      }
      search->adjacent[a] = excluded;
    }
    const bool before =
        near[a] < static_cast<int>(v) && complete[static_cast<std::size_t>(near[a])];
    (before ? closed : open) |= std::uint64_t{1} << a;
  }
  for (int q : near) bit[static_cast<std::size_t>(q)] = -1;
  search->near = &near;
  search->v = static_cast<int>(v);
  search->found = 0;
  return search->expand(0, open, closed);
}

// For the positions whose search did not complete, the sets of the sweep
// and of the cities that hold them.
void add_covering_rows(const conflicts& c, const reduced& red, const membership& in, const group& g,
                       const std::vector<int>& local, const std::vector<char>& complete,
                       set_list* rows) {
  const std::size_t n = g.positions.size();
  const auto city_of = [&](std::size_t k) {
    return c.positions[static_cast<std::size_t>(g.positions[k])].city;
  };
  std::vector<char> city_used(n, 0);
  std::vector<int> row, sets;
  for (std::size_t v = 0; v < n; ++v) {
    if (complete[v]) continue;
    std::size_t first = v;
    while (first > 0 && city_of(first - 1) == city_of(v)) --first;
    if (!city_used[first]) {
      city_used[first] = 1;
      row.clear();
      for (std::size_t k = first; k < n && city_of(k) == city_of(v); ++k)
        row.push_back(static_cast<int>(k));
      if (row.size() >= 2) rows->add(row);
    }
    const std::span<const int> through = in.of(g.positions[v]);
    sets.insert(sets.end(), through.begin(), through.end());
  }
  std::sort(sets.begin(), sets.end());
  sets.erase(std::unique(sets.begin(), sets.end()), sets.end());
  for (int s : sets) {
    row.clear();
    for (int q : red.sets[static_cast<std::size_t>(s)])
      row.push_back(local[static_cast<std::size_t>(q)]);
    std::sort(row.begin(), row.end());
    rows->add(row);
  }
}

// The rows without those that another row holds, which add nothing to the
// model: under --hide-unlabelled the sets of the sweep and of the covered
// cities are often within the largest sets, a third of the rows of a
// crowd's group, and the relaxation's nodes solve that much faster
// (France's 1000 largest places by uniform weights, proven in 5.9 s
// against 7.3 s). Two equal rows keep the first. At the deadline the rest
// are kept as they are.
set_list without_contained(const set_list& rows, std::size_t columns,
                           std::chrono::steady_clock::time_point deadline) {
  const membership by(rows, columns);
  set_list out;
  bool looking = true;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    if (r % 4096 == 0 && looking) looking = std::chrono::steady_clock::now() < deadline;
    const std::span<const int> row = rows[r];
    // A row that holds this one holds each of its positions: those through
    // the position in the fewest rows are the ones to look at.
    std::span<const int> through;
    if (looking && !row.empty()) {
      through = by.of(row[0]);
      for (int q : row) {
        if (by.of(q).size() < through.size()) through = by.of(q);
      }
    }
    bool contained = false;
    for (int s : through) {
      const auto u = static_cast<std::size_t>(s);
      const std::span<const int> other = rows[u];
      if (u == r || other.size() < row.size() || (other.size() == row.size() && u > r)) continue;
      contained = std::includes(other.begin(), other.end(), row.begin(), row.end());
      if (contained) break;
    }
    if (!contained) out.add(row);
  }
  return out;
}

}  // namespace

// Each largest set is written once, from its lowest position whose search
// completes: positions below v whose search completed are closed, all
// others open. A pair of positions neither of which completed is covered
// by the sets of the sweep or the city that hold them.
std::optional<set_list> clique_rows(const conflicts& c, const reduced& red, const membership& in,
                                    const group& g, const std::vector<int>& local,
                                    std::chrono::steady_clock::time_point deadline) {
  const std::size_t n = g.positions.size();
  const std::optional<neighbourhoods> found = find_neighbours(c, red, in, g, local, deadline);
  if (!found) return std::nullopt;
  const neighbourhoods& nb = *found;
  const std::function<bool(int, int)> excludes = [&](int a, int b) {
    return c.excludes(g.positions[static_cast<std::size_t>(a)],
                      g.positions[static_cast<std::size_t>(b)]);
  };
  set_list rows;
  std::vector<char> complete(n, 0);
  std::vector<int> bit(n, -1);
  clique_search search;
  search.rows = &rows;
  for (std::size_t v = 0; v < n; ++v) {
    if (v % 256 == 0 && std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    // Past most_row_items the rest of the positions are covered as crowded
    // ones are, by sets whose size the model has bounded already.
    if (!nb.crowded[v] && rows.items.size() < most_row_items)
      complete[v] = search_through(v, nb, complete, excludes, bit, &search) ? 1 : 0;
  }
  add_covering_rows(c, red, in, g, local, complete, &rows);
  return without_contained(rows, n, deadline);
}

std::int64_t cover_bound(std::span<const std::int64_t> weight, const set_list& cliques,
                         const set_list& more, std::chrono::steady_clock::time_point deadline) {
  // Lazily, by a heap of the sets by how many positions they held not yet
  // covered when last counted: a set whose count has not fallen since is
  // the one covering most. Set k is more's k - cliques.size() past cliques.
  const auto set_of = [&](std::size_t k) {
    return k < cliques.size() ? cliques[k] : more[k - cliques.size()];
  };
  std::vector<std::pair<std::size_t, int>> heap;
  for (std::size_t k = 0; k < cliques.size() + more.size(); ++k)
    heap.emplace_back(set_of(k).size(), -static_cast<int>(k));
  std::make_heap(heap.begin(), heap.end());
  const std::size_t n = weight.size();
  std::vector<char> covered(n, 0);
  std::size_t left = n;
  std::int64_t bound = 0;
  for (long turn = 1; !heap.empty() && left > 0; ++turn) {
    if (turn % 64 == 0 && std::chrono::steady_clock::now() >= deadline) break;
    std::pop_heap(heap.begin(), heap.end());
    const auto [was, k] = heap.back();
    heap.pop_back();
    const std::span<const int> set = set_of(static_cast<std::size_t>(-k));
    const auto now = static_cast<std::size_t>(std::count_if(
        set.begin(), set.end(), [&](int i) { return covered[static_cast<std::size_t>(i)] == 0; }));
    if (now == 0) continue;
    if (now < was) {
      heap.emplace_back(now, k);
      std::push_heap(heap.begin(), heap.end());
      continue;
    }
    // At most one of the set holds a label: the heaviest of those it
    // covers now bounds what they add.
    std::int64_t heaviest = 0;
    for (int i : set) {
      const auto u = static_cast<std::size_t>(i);
      if (!covered[u]) heaviest = std::max(heaviest, weight[u]);
      covered[u] = 1;
    }
    bound += heaviest;
    left -= now;
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (!covered[i]) bound += weight[i];
  }
  return bound;
}
