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
  const auto at = [&](int p) -> const position& {
    return c.positions[static_cast<std::size_t>(p)];
  };
  const auto agrees = [&](int p) {
    return passes[static_cast<std::size_t>(at(p).city)] == at(p).code;
  };
  // Two positions exclude each other when they are their city's or overlap:
  // the sets hold exactly the overlapping pairs of different cities.
  const auto excludes = [&](int p, int q) {
    return p != q && (at(p).city == at(q).city || overlap(at(p).r, at(q).r));
  };
  const auto sets_of = [&](int p) {
    return std::pair{in.begin() + in_start[static_cast<std::size_t>(p)],
                     in.begin() + in_start[static_cast<std::size_t>(p) + 1]};
  };
  const auto mates_of = [&](int p) {
    const auto city = static_cast<std::size_t>(at(p).city);
    return std::pair{first[city], first[city + 1]};
  };
  // The positions still in play that exclude position p, ascending, when
  // there are at most `most_near`; false when there may be more: a crowd's
  // positions are left to the solver, since comparing each with all it
  // excludes would cost the square of the crowd's size.
  constexpr std::size_t most_near = 64;
  const auto excluded_by = [&](int p, std::vector<int>* near) {
    near->clear();
    for (auto [q, end] = mates_of(p); q != end; ++q) {
      if (q != p && alive[static_cast<std::size_t>(q)]) near->push_back(q);
    }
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

  reduced out;
  out.placed.assign(static_cast<std::size_t>(cities), 0);
  std::vector<int> queue;
  std::vector<char> queued(n, 1);
  for (std::size_t i = n; i-- > 0;) queue.push_back(static_cast<int>(i));
  // Takes p out of play; the positions it excluded are looked at again, as
  // the only ones whose rules its going can change.
  const auto drop = [&](int p) {
    alive[static_cast<std::size_t>(p)] = 0;
    const auto look_again = [&](int q) {
      if (alive[static_cast<std::size_t>(q)] && !queued[static_cast<std::size_t>(q)]) {
        queued[static_cast<std::size_t>(q)] = 1;
        queue.push_back(q);
      }
    };
    for (auto [q, end] = mates_of(p); q != end; ++q) look_again(q);
    for (auto [k, end] = sets_of(p); k != end; ++k) {
      for (int q : c.exclusive[static_cast<std::size_t>(*k)]) look_again(q);
    }
  };
  std::vector<int> near;
  // What is reduced when the time runs out stands: the rest stays to solve.
  for (long turn = 0; !queue.empty(); ++turn) {
    if (turn % 1024 == 0 && std::chrono::steady_clock::now() >= deadline) break;
    const int p = queue.back();
    queue.pop_back();
    queued[static_cast<std::size_t>(p)] = 0;
    if (!alive[static_cast<std::size_t>(p)] || !excluded_by(p, &near)) continue;
    // Taken when what it excludes is one set, none of them at the passes'
    // position unless p is.
    bool one_set = true;
    for (std::size_t a = 0; a < near.size() && one_set; ++a) {
      one_set = agrees(p) || !agrees(near[a]);
      for (std::size_t b = a + 1; b < near.size() && one_set; ++b)
        one_set = excludes(near[a], near[b]);
    }
    if (one_set) {
      out.placed[static_cast<std::size_t>(at(p).city)] = at(p).code;
      for (int q : near) drop(q);
      drop(p);
      continue;
    }
    // A position q it excludes goes when q excludes all the rest that p
    // excludes, unless q is at the passes' position and p is not.
    for (int q : near) {
      if (!alive[static_cast<std::size_t>(q)] || (agrees(q) && !agrees(p))) continue;
      bool covers = true;
      for (std::size_t a = 0; a < near.size() && covers; ++a)
        covers = near[a] == q || excludes(near[a], q);
      if (covers) drop(q);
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
