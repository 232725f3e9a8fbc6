#include "mapopt/reduce.h"

#include <algorithm>
#include <numeric>
#include <utility>

namespace {

using clock_type = std::chrono::steady_clock;

// The exclusion graph of the positions still in play. The objective the
// rules keep is lexicographic, first the weight and then the labels at the
// passes' positions: the same as a value of M w(p) + a(p) per position,
// with w(p) its city's weight, a(p) = 1 at the passes' position, else 0,
// and M above the number of cities. N(p) is what p excludes among the
// positions in play.
struct graph {
  explicit graph(const conflicts& c);

  const position& at(int p) const { return c.at(p); }
  // Whether p is worth at least as much as q.
  bool worth(int p, int q) const {
    return at(p).weight > at(q).weight ||
           (at(p).weight == at(q).weight && at(p).agrees >= at(q).agrees);
  }
  bool alive(int p) const { return in_play[static_cast<std::size_t>(p)] != 0; }
  std::pair<int, int> mates(int p) const {
    const auto city = static_cast<std::size_t>(at(p).city);
    return {c.first[city], c.first[city + 1]};
  }
  bool neighbours(int p, std::vector<int>* near) const;
  // Takes p out of play and asks for the positions it excluded to be
  // looked at again: a rule at q looks at N(q) alone, so only they can
  // have a rule newly met.
  void remove(int p);

  // A crowd's positions are left to the solver: comparing each with all
  // it excludes would cost the square of the crowd's size.
  static constexpr std::size_t most_near = 64;

  const conflicts& c;
  membership in;
  std::vector<char> in_play;
  std::vector<int> queue;  // positions to look at
  std::vector<char> queued;
};

graph::graph(const conflicts& conf)
    : c(conf),
      in(conf.exclusive, conf.positions.size()),
      in_play(conf.positions.size(), 1),
      queued(conf.positions.size(), 1) {
  for (std::size_t i = c.positions.size(); i-- > 0;) queue.push_back(static_cast<int>(i));
}

// N(p), ascending, when it has at most most_near positions; false when it
// may have more.
bool graph::neighbours(int p, std::vector<int>* near) const {
  near->clear();
  for (auto [q, end] = mates(p); q != end; ++q) {
    if (q != p && alive(q)) near->push_back(q);
  }
  for (int s : in.of(p)) {
    for (int q : c.exclusive[static_cast<std::size_t>(s)]) {
      if (q == p || !alive(q)) continue;
      if (near->size() == most_near) return false;
      near->push_back(q);
    }
  }
  std::sort(near->begin(), near->end());
  near->erase(std::unique(near->begin(), near->end()), near->end());
  return true;
}

void graph::remove(int p) {
  in_play[static_cast<std::size_t>(p)] = 0;
  const auto look_again = [&](int q) {
    if (alive(q) && !queued[static_cast<std::size_t>(q)]) {
      queued[static_cast<std::size_t>(q)] = 1;
      queue.push_back(q);
    }
  };
  for (auto [q, end] = mates(p); q != end; ++q) look_again(q);
  for (int s : in.of(p)) {
    for (int q : c.exclusive[static_cast<std::size_t>(s)]) look_again(q);
  }
}

// Takes p when N(p) is one set (its members all exclude each other) and p
// is worth at least as much as every q in N(p). A best placement holds at most one
// position of N(p) and p; if it holds q in N(p), putting p in q's place
// breaks nothing (every position that excludes p is in N(p), and only q of
// them was held) and loses no weight; if it holds none, adding p gains.
// So some best placement holds p: its city is placed there and N(p) leaves
// with p.
bool take_alone(graph& g, int p, const std::vector<int>& near, std::vector<int>* placed) {
  for (std::size_t a = 0; a < near.size(); ++a) {
    if (!g.worth(p, near[a])) return false;
    for (std::size_t b = a + 1; b < near.size(); ++b) {
      if (!g.c.excludes(near[a], near[b])) return false;
    }
  }
  (*placed)[static_cast<std::size_t>(g.at(p).city)] = g.at(p).code;
  for (int q : near) g.remove(q);
  g.remove(p);
  return true;
}

// Drops q in N(p) when q excludes every other member of N(p) and p is
// worth at least as much as q. In a placement holding q, p is not held (it excludes q),
// and every position that excludes p other than q excludes q too, so none
// is held: q can give its place to p without breaking the placement and
// without losing weight. So some best placement does without q.
void drop_dominated(graph& g, int p, const std::vector<int>& near) {
  for (int q : near) {
    if (!g.alive(q) || !g.worth(p, q)) continue;
    const bool covers = std::all_of(
        near.begin(), near.end(), [&](int other) { return other == q || g.c.excludes(other, q); });
    if (covers) g.remove(q);
  }
}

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

// The connected parts of the positions in play, with the sets cut to them.
void split(const graph& g, reduced* out) {
  const std::size_t n = g.in_play.size();
  parts p(n);
  for (std::size_t i = 0, last = n; i < n; ++i) {
    if (!g.in_play[i]) continue;
    if (last < n && g.c.positions[last].city == g.c.positions[i].city)
      p.join(static_cast<int>(last), static_cast<int>(i));
    last = i;
  }
  std::vector<int> left;
  for (std::size_t s = 0; s < g.c.exclusive.size(); ++s) {
    left.clear();
    for (int i : g.c.exclusive[s]) {
      if (g.alive(i)) left.push_back(i);
    }
    if (left.size() < 2) continue;
    for (int i : left) p.join(left.front(), i);
    out->sets.add(left);
  }
  // Roots are the lowest position of their part, so parts come up in the
  // order of their first city.
  std::vector<int> group_of(n, -1);
  for (std::size_t i = 0; i < n; ++i) {
    if (!g.in_play[i]) continue;
    const auto root = static_cast<std::size_t>(p.root(static_cast<int>(i)));
    if (group_of[root] < 0) {
      group_of[root] = static_cast<int>(out->groups.size());
      out->groups.emplace_back();
    }
    group& part = out->groups[static_cast<std::size_t>(group_of[root])];
    part.positions.push_back(static_cast<int>(i));
    const int city = g.c.positions[i].city;
    if (part.cities.empty() || part.cities.back() != city) part.cities.push_back(city);
  }
  for (std::size_t s = 0; s < out->sets.size(); ++s) {
    const auto root = static_cast<std::size_t>(p.root(out->sets[s].front()));
    out->groups[static_cast<std::size_t>(group_of[root])].sets.push_back(static_cast<int>(s));
  }
}

}  // namespace

reduced reduce(const conflicts& c, clock_type::time_point deadline) {
  graph g(c);
  reduced out;
  out.placed.assign(c.first.size() - 1, 0);
  std::vector<int> near;
  // What is reduced when the time runs out stands: the rest stays to solve.
  for (long turn = 0; !g.queue.empty(); ++turn) {
    if (turn % 1024 == 0 && clock_type::now() >= deadline) break;
    const int p = g.queue.back();
    g.queue.pop_back();
    g.queued[static_cast<std::size_t>(p)] = 0;
    if (!g.alive(p) || !g.neighbours(p, &near)) continue;
    if (!take_alone(g, p, near, &out.placed)) drop_dominated(g, p, near);
  }
  split(g, &out);
  return out;
}
