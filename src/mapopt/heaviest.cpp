#include "mapopt/heaviest.h"

#include <algorithm>
#include <cmath>

#include "mapopt/elimination.h"

// The heaviest item of each set in a greedy partition of `open` into sets
// that exclude each other pairwise: a compatible subset holds at most one
// item of each.
double heaviest_search::bound(item_set open) const {
  double sum = 0;
  for (int u = open.first(); u >= 0; u = open.first()) {
    sum += weight[u];
    open.reset(u);
    item_set clique = open & excludes[u];
    for (int t = clique.first(); t >= 0; t = clique.first()) {
      open.reset(t);
      clique = clique & excludes[t];
      clique.reset(t);
    }
  }
  return sum;
}

// The items that some item of `items` excludes.
item_set heaviest_search::next_to(const item_set& items) const {
  item_set near;
  for (int t = items.first(); t >= 0; t = items.first_after(t)) near = near | excludes[t];
  return near;
}

// The items of `open` reachable from its first one.
item_set heaviest_search::part(const item_set& open) const {
  item_set reached, frontier;
  frontier.set(open.first());
  while (!frontier.empty()) {
    reached = reached | frontier;
    item_set next;
    for (int u = frontier.first(); u >= 0; u = frontier.first()) {
      frontier.reset(u);
      next = next | excludes[u];
    }
    frontier = (next & open).minus(reached);
  }
  return reached;
}

// Takes the items that some heaviest subset of `open` holds: an item at
// least as heavy as all it excludes together (a subset without it loses no
// weight by trading those for it), and an item whose excluded items all
// exclude each other and are no heavier (a subset holds at most one of
// them, which can give way to it). Returns their weight. Only the items
// in `changed` are looked at, the others known not to be plain, and an
// item again only once an item it excludes has gone: until then what it
// excludes, and so the rules' answer, is the same.
double heaviest_search::take_plain(item_set& open, item_set changed, item_set* taken) const {
  double sum = 0;
  for (bool again = true; again;) {
    again = false;
    for (int u = (open & changed).first(); u >= 0; u = (open & changed).first_after(u)) {
      changed.reset(u);
      const item_set near = open & excludes[u];
      // Items come heaviest first: with a heavier item excluded, neither
      // rule holds.
      if (const int t = near.first(); t >= 0 && weight[t] > weight[u]) continue;
      double near_weight = 0;
      bool one_set = true;
      // Stops once neither rule can hold.
      for (item_set n = near; !n.empty() && (one_set || near_weight <= weight[u]);) {
        const int t = n.first();
        n.reset(t);
        near_weight += weight[t];
        if (one_set) {
          item_set others = near;
          others.reset(t);
          one_set = others.minus(excludes[t]).empty();
        }
      }
      if (weight[u] >= near_weight || one_set) {
        sum += weight[u];
        taken->set(u);
        open = open.minus(near);
        open.reset(u);
        changed = (changed | next_to(near)) & open;
        again = true;
      }
    }
  }
  return sum;
}

double heaviest_search::heaviest(item_set open, double floor, item_set* best) {
  if (most_entries > 0) {
    item_set found_set;
    const double found = heaviest_by_elimination(excludes, weight, open, most_entries, &found_set);
    if (!std::isnan(found)) {
      if (found > floor) *best = found_set;
      return found;
    }
  }
  return branch(open, open, floor, best);
}

double heaviest_search::branch(item_set open, const item_set& changed, double floor,
                               item_set* best) {
  if (++nodes > most_nodes) return std::nan("");
  item_set taken, rest;
  const double plain = take_plain(open, changed & open, &taken);
  const double found = search(open, floor - plain, &rest);
  if (found > floor - plain) *best = taken | rest;
  return plain + found;
}

// branch() once the plain items are taken: parts that exclude nothing of
// each other one by one, else both ways for the item that excludes most.
double heaviest_search::search(const item_set& open, double floor, item_set* best) {
  if (open.empty()) {
    *best = item_set{};
    return 0;
  }
  const double top = bound(open);
  if (top <= floor) return top;
  const item_set one = part(open);
  if (!(one == open)) {
    const item_set rest = open.minus(one);
    const double rest_top = bound(rest);
    item_set in_one, in_rest;
    // No plain item is left in `open`, nor so in its parts.
    const double a = branch(one, item_set{}, floor - rest_top, &in_one);
    if (std::isnan(a) || !(a > floor - rest_top)) return a + rest_top;
    const double b = branch(rest, item_set{}, floor - a, &in_rest);
    if (b > floor - a) *best = in_one | in_rest;
    return a + b;
  }
  int v = open.first(), degree = -1;
  for (item_set b = open; !b.empty(); b.reset(b.first())) {
    const int u = b.first(), d = (open & excludes[u]).count();
    if (d > degree) {
      v = u;
      degree = d;
    }
  }
  // Either way only the items next to those that go may have become plain.
  item_set without = open, with_v;
  without.reset(v);
  const double take = weight[v] + branch(without.minus(excludes[v]), next_to(open & excludes[v]),
                                         floor - weight[v], &with_v);
  if (std::isnan(take)) return take;
  if (take > floor) {
    with_v.set(v);
    *best = with_v;
  }
  item_set other;
  const double skip = branch(without, excludes[v], std::max(floor, take), &other);
  if (std::isnan(skip)) return skip;
  if (skip > std::max(floor, take)) {
    *best = other;
    return skip;
  }
  return std::max(take, skip);
}
