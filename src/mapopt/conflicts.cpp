#include "mapopt/conflicts.h"

#include <algorithm>
#include <chrono>
#include <numeric>
#include <utility>

bool overlap(const rect& a, const rect& b) {
  return a.x1 < b.x2 && b.x1 < a.x2 && a.y1 < b.y2 && b.y1 < a.y2;
}

namespace {

bool flat(const rect& r) { return r.x1 == r.x2 || r.y1 == r.y2; }

// Union-find over the positions, to gather the groups.
struct parts {
  explicit parts(std::size_t n) : up(n) { std::iota(up.begin(), up.end(), 0); }
  int root(int a) {
    while (up[static_cast<std::size_t>(a)] != a) {
      int& next = up[static_cast<std::size_t>(a)];
      next = up[static_cast<std::size_t>(next)];
      a = next;
    }
    return a;
  }
  void join(int a, int b) {
    a = root(a);
    b = root(b);
    if (a != b) up[static_cast<std::size_t>(std::max(a, b))] = std::min(a, b);
  }
  std::vector<int> up;
};

// The sets of positions with area that overlap pairwise and can take no
// further such position. Rectangles that overlap pairwise share a point, and
// for a largest such set the point can be taken with x the largest left edge
// among them: so sweeping x over the left edges and, at each, finding the
// largest sets of the y intervals of the rectangles across x that hold one
// starting there, finds every one of them (and a few of their subsets,
// which do no harm).
void overlapping_sets(const std::vector<position>& positions, std::vector<std::vector<int>>* sets) {
  std::vector<int> order;
  for (std::size_t i = 0; i < positions.size(); ++i) {
    if (!flat(positions[i].r)) order.push_back(static_cast<int>(i));
  }
  const auto at = [&](int i) -> const rect& { return positions[static_cast<std::size_t>(i)].r; };
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return at(a).x1 < at(b).x1; });

  std::vector<int> across;  // rectangles whose x range holds the sweep's x
  struct edge {
    int y;
    bool ends;
    int i;
  };
  std::vector<edge> edges;
  std::vector<int> members;
  std::vector<int> slot(positions.size(), -1);
  std::vector<char> fresh(positions.size(), 0);
  for (std::size_t next = 0; next < order.size();) {
    const int x = at(order[next]).x1;
    std::erase_if(across, [&](int i) { return at(i).x2 <= x; });
    for (; next < order.size() && at(order[next]).x1 == x; ++next) {
      across.push_back(order[next]);
      fresh[static_cast<std::size_t>(order[next])] = 1;
    }
    edges.clear();
    for (int i : across) {
      edges.push_back({at(i).y1, false, i});
      edges.push_back({at(i).y2, true, i});
    }
    // Half-open intervals: one ending at y does not meet one starting at y.
    std::sort(edges.begin(), edges.end(), [](const edge& a, const edge& b) {
      if (a.y != b.y) return a.y < b.y;
      if (a.ends != b.ends) return a.ends;
      return a.i < b.i;
    });
    members.clear();
    int fresh_members = 0;
    bool grown = false;
    for (const edge& e : edges) {
      const auto i = static_cast<std::size_t>(e.i);
      if (!e.ends) {
        slot[i] = static_cast<int>(members.size());
        members.push_back(e.i);
        fresh_members += fresh[i];
        grown = true;
        continue;
      }
      if (grown && fresh_members > 0 && members.size() >= 2) {
        std::vector<int> set = members;
        std::sort(set.begin(), set.end());
        sets->push_back(std::move(set));
      }
      grown = false;
      const int s = slot[i];
      members[static_cast<std::size_t>(s)] = members.back();
      slot[static_cast<std::size_t>(members.back())] = s;
      members.pop_back();
      fresh_members -= fresh[i];
    }
    for (int i : across) fresh[static_cast<std::size_t>(i)] = 0;
  }
}

// The pairs of overlapping positions of which at least one has no area,
// found through square buckets of the map that hold each position's units
// (a line of width 0 is held at its column or row).
void flat_pairs(const std::vector<position>& positions, std::vector<std::vector<int>>* sets) {
  constexpr int shift = 4, side = (999 >> shift) + 1;
  const auto span = [](int from, int to) {
    return std::pair{from >> shift, std::max(from, to - 1) >> shift};
  };
  std::vector<std::vector<int>> bucket(static_cast<std::size_t>(side * side));
  bool any_flat = false;
  for (std::size_t i = 0; i < positions.size(); ++i) {
    const rect& r = positions[i].r;
    any_flat = any_flat || flat(r);
    const auto [x0, x1] = span(r.x1, r.x2);
    const auto [y0, y1] = span(r.y1, r.y2);
    for (int cy = y0; cy <= y1; ++cy) {
      for (int cx = x0; cx <= x1; ++cx)
        bucket[static_cast<std::size_t>(cy * side + cx)].push_back(static_cast<int>(i));
    }
  }
  if (!any_flat) return;
  std::vector<int> seen(positions.size(), -1);
  for (std::size_t i = 0; i < positions.size(); ++i) {
    const position& a = positions[i];
    if (!flat(a.r)) continue;
    const auto [x0, x1] = span(a.r.x1, a.r.x2);
    const auto [y0, y1] = span(a.r.y1, a.r.y2);
    for (int cy = y0; cy <= y1; ++cy) {
      for (int cx = x0; cx <= x1; ++cx) {
        for (int j : bucket[static_cast<std::size_t>(cy * side + cx)]) {
          const position& b = positions[static_cast<std::size_t>(j)];
          // A pair of two flat positions is met from its lower index only.
          if (seen[static_cast<std::size_t>(j)] == static_cast<int>(i) || b.city == a.city ||
              (flat(b.r) && j < static_cast<int>(i)))
            continue;
          seen[static_cast<std::size_t>(j)] = static_cast<int>(i);
          if (overlap(a.r, b.r))
            sets->push_back({std::min(static_cast<int>(i), j), std::max(static_cast<int>(i), j)});
        }
      }
    }
  }
}

}  // namespace

conflicts find_conflicts(const map& m) {
  conflicts out;
  for (int i = 0; i < m.num; ++i) {
    const city& c = m.fred[static_cast<std::size_t>(i)];
    for (int code = 1; code <= 4; ++code) {
      const rect r = position_rect(c, code);
      if (m.used(i, r.x1, r.y1, r.x2, r.y2) == 0) out.positions.push_back({i, code, r});
    }
  }
  overlapping_sets(out.positions, &out.exclusive);
  flat_pairs(out.positions, &out.exclusive);
  return out;
}

reduced reduce(const conflicts& c, const std::vector<int>& passes, int cities,
               std::chrono::steady_clock::time_point deadline) {
  const std::size_t n = c.positions.size();
  // The positions of each city, and the sets each position is in.
  std::vector<int> first(static_cast<std::size_t>(cities) + 1, 0);
  for (const position& p : c.positions) ++first[static_cast<std::size_t>(p.city) + 1];
  for (std::size_t i = 0; i < static_cast<std::size_t>(cities); ++i) first[i + 1] += first[i];
  std::vector<int> in_start(n + 1, 0);
  for (const std::vector<int>& set : c.exclusive) {
    for (int i : set) ++in_start[static_cast<std::size_t>(i) + 1];
  }
  for (std::size_t i = 0; i < n; ++i) in_start[i + 1] += in_start[i];
  std::vector<int> in(static_cast<std::size_t>(in_start[n]));
  {
    std::vector<int> fill(in_start.begin(), in_start.end() - 1);
    for (std::size_t s = 0; s < c.exclusive.size(); ++s) {
      for (int i : c.exclusive[s])
        in[static_cast<std::size_t>(fill[static_cast<std::size_t>(i)]++)] = static_cast<int>(s);
    }
  }
  std::vector<char> alive(n, 1);

  reduced out;
  out.placed.assign(static_cast<std::size_t>(cities), 0);
  std::vector<int> queue;
  std::vector<char> queued(static_cast<std::size_t>(cities), 1);
  for (int i = cities - 1; i >= 0; --i) queue.push_back(i);
  const auto sets_of = [&](int p) {
    return std::pair{in.begin() + in_start[static_cast<std::size_t>(p)],
                     in.begin() + in_start[static_cast<std::size_t>(p) + 1]};
  };
  // The positions still in play that overlap position p, ascending, when
  // there are at most `most_near`; false when there may be more, since a
  // position overlapping that many is neither free nor worth comparing,
  // and collecting them all for every city would cost the square of a
  // crowd's size.
  constexpr std::size_t most_near = 64;
  const auto overlapping = [&](int p, std::vector<int>* near) {
    near->clear();
    for (auto [k, end] = sets_of(p); k != end; ++k) {
      for (int q : c.exclusive[static_cast<std::size_t>(*k)]) {
        if (q == p || !alive[static_cast<std::size_t>(q)]) continue;
        if (near->size() == most_near) return false;
        near->push_back(q);
      }
    }
    std::sort(near->begin(), near->end());
    near->erase(std::unique(near->begin(), near->end()), near->end());
    return true;
  };
  // Takes p out of play; the cities it overlapped are looked at again.
  const auto drop = [&](int p) {
    alive[static_cast<std::size_t>(p)] = 0;
    for (auto [k, end] = sets_of(p); k != end; ++k) {
      for (int q : c.exclusive[static_cast<std::size_t>(*k)]) {
        const int city = c.positions[static_cast<std::size_t>(q)].city;
        if (alive[static_cast<std::size_t>(q)] && !queued[static_cast<std::size_t>(city)]) {
          queued[static_cast<std::size_t>(city)] = 1;
          queue.push_back(city);
        }
      }
    }
  };
  std::vector<int> mine;
  std::vector<std::vector<int>> near(4);
  std::vector<char> known(4);
  // What is reduced when the time runs out stands: the rest stays to solve.
  for (long turn = 0; !queue.empty(); ++turn) {
    if (turn % 1024 == 0 && std::chrono::steady_clock::now() >= deadline) break;
    const int city = queue.back();
    queue.pop_back();
    queued[static_cast<std::size_t>(city)] = 0;
    if (out.placed[static_cast<std::size_t>(city)] != 0) continue;
    mine.clear();
    int passed = -1, free = -1;
    for (int p = first[static_cast<std::size_t>(city)];
         p < first[static_cast<std::size_t>(city) + 1]; ++p) {
      if (!alive[static_cast<std::size_t>(p)]) continue;
      const std::size_t k = mine.size();
      mine.push_back(p);
      known[k] = overlapping(p, &near[k]);
      if (c.positions[static_cast<std::size_t>(p)].code == passes[static_cast<std::size_t>(city)])
        passed = static_cast<int>(k);
      if (known[k] && near[k].empty() && (free < 0 || passed == static_cast<int>(k)))
        free = static_cast<int>(k);
    }
    // Placed at a free position: the passes' one when that is free, any
    // when the passes placed the label nowhere.
    if (free >= 0 && (passed < 0 || free == passed)) {
      out.placed[static_cast<std::size_t>(city)] =
          c.positions[static_cast<std::size_t>(mine[static_cast<std::size_t>(free)])].code;
      for (int p : mine) drop(p);
      continue;
    }
    // A position other than the passes' goes when another of the city's
    // overlaps only positions that it overlaps too (a free one among
    // them): a label there can always move to that other one.
    for (std::size_t a = 0; a < mine.size(); ++a) {
      if (static_cast<int>(a) == passed || !known[a]) continue;
      for (std::size_t b = 0; b < mine.size(); ++b) {
        if (b == a || !known[b] || !alive[static_cast<std::size_t>(mine[b])]) continue;
        const bool within =
            std::includes(near[a].begin(), near[a].end(), near[b].begin(), near[b].end());
        // Of two with the same overlaps, the first stays.
        if (within && (near[b].size() < near[a].size() || static_cast<int>(b) == passed || b < a)) {
          drop(mine[a]);
          break;
        }
      }
    }
  }

  parts p(n);
  for (std::size_t i = 0, last = n; i < n; ++i) {
    if (!alive[i]) continue;
    if (last < n && c.positions[last].city == c.positions[i].city)
      p.join(static_cast<int>(last), static_cast<int>(i));
    last = i;
  }
  for (const std::vector<int>& set : c.exclusive) {
    std::vector<int> left;
    for (int i : set) {
      if (alive[static_cast<std::size_t>(i)]) left.push_back(i);
    }
    if (left.size() < 2) continue;
    for (int i : left) p.join(left.front(), i);
    out.sets.push_back(std::move(left));
  }
  // Roots are the lowest position of their part, so parts come up in the
  // order of their first city.
  std::vector<int> group_of(n, -1);
  for (std::size_t i = 0; i < n; ++i) {
    if (!alive[i]) continue;
    const auto root = static_cast<std::size_t>(p.root(static_cast<int>(i)));
    if (group_of[root] < 0) {
      group_of[root] = static_cast<int>(out.groups.size());
      out.groups.emplace_back();
    }
    group& g = out.groups[static_cast<std::size_t>(group_of[root])];
    g.positions.push_back(static_cast<int>(i));
    const int city = c.positions[i].city;
    if (g.cities.empty() || g.cities.back() != city) g.cities.push_back(city);
  }
  for (std::size_t s = 0; s < out.sets.size(); ++s) {
    const auto root = static_cast<std::size_t>(p.root(out.sets[s].front()));
    out.groups[static_cast<std::size_t>(group_of[root])].sets.push_back(static_cast<int>(s));
  }
  return out;
}
