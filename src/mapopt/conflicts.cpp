#include "mapopt/conflicts.h"

#include <algorithm>
#include <utility>

membership::membership(const set_list& list, std::size_t elements) : start(elements + 1, 0) {
  for (int i : list.items) ++start[static_cast<std::size_t>(i) + 1];
  for (std::size_t i = 0; i < elements; ++i) start[i + 1] += start[i];
  sets.resize(list.items.size());
  std::vector<std::size_t> fill(start.begin(), start.end() - 1);
  for (std::size_t s = 0; s < list.size(); ++s) {
    for (int i : list[s]) sets[fill[static_cast<std::size_t>(i)]++] = static_cast<int>(s);
  }
}

namespace {

using clock_type = std::chrono::steady_clock;

// An extent [from, to) of a position on a grid of half units, where two
// positions overlap exactly when their extents meet on both axes, unless
// both have no width or both have no height there: [a, b) with a < b
// becomes [2a + 1, 2b), and an extent of 0 at a becomes [2a, 2a + 1).
// docs/mapopt.md shows that this is overlap().
struct extent {
  int from, to;
};
extent doubled(int a, int b) { return a < b ? extent{2 * a + 1, 2 * b} : extent{2 * a, 2 * a + 1}; }

// Bit 1: the position has no width; bit 2: it has no height.
int flatness(const rect& r) { return (r.x1 == r.x2 ? 1 : 0) | (r.y1 == r.y2 ? 2 : 0); }

// Finds the sets of pairwise overlapping positions. Positions that overlap
// pairwise share a point of the doubled grid, and a largest such set can
// take its x as the largest left edge among them: so sweeping x over the
// left edges and finding, at each, the largest sets of the y extents across
// x that hold one starting there finds every largest set (and a few of
// their subsets, which do no harm). A set may hold at most one position
// without width and one without height, since two of a kind never overlap.
class sweep {
 public:
  sweep(const std::vector<position>& positions, set_list* out, std::size_t most_items)
      : positions_(positions),
        out_(out),
        most_items_(most_items),
        fresh_(positions.size(), 0),
        slot_(positions.size(), -1) {}

  bool run(clock_type::time_point deadline);

 private:
  struct edge {
    int y;
    int ends;  // 0 for an end, 1 for a start: at one y, intervals end first
    int i;
    auto operator<=>(const edge&) const = default;
  };
  extent x_of(int i) const {
    const rect& r = positions_[static_cast<std::size_t>(i)].r;
    return doubled(r.x1, r.x2);
  }
  void advance(int x, std::span<const int> starting);
  bool scan();
  bool emit();
  // True at the deadline, looked at every 1024th call: across a crowd of
  // flat labels one walk across an x writes sets for a sixth of a second.
  bool late() { return ++calls_ % 1024 == 0 && clock_type::now() >= deadline_; }

  const std::vector<position>& positions_;
  set_list* out_;
  std::size_t most_items_;
  std::vector<edge> edges_;  // the y extents of the positions across x, sorted
  std::vector<char> fresh_;  // starts at this x
  std::vector<int> members_, slot_, set_, row_;
  std::vector<int> flat_[4];  // members by flatness()
  clock_type::time_point deadline_;
  long calls_ = 0;
};

bool sweep::run(clock_type::time_point deadline) {
  deadline_ = deadline;
  std::vector<int> order(positions_.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return x_of(a).from < x_of(b).from; });
  for (std::size_t next = 0; next < order.size();) {
    if (clock_type::now() >= deadline) return false;
    const int x = x_of(order[next]).from;
    std::size_t end = next;
    while (end < order.size() && x_of(order[end]).from == x) ++end;
    const std::span<const int> starting(order.data() + next, end - next);
    advance(x, starting);
    if (!scan()) return false;
    for (int i : starting) fresh_[static_cast<std::size_t>(i)] = 0;
    next = end;
  }
  return true;
}

// Drops the extents that end at or before x and merges in those starting.
void sweep::advance(int x, std::span<const int> starting) {
  std::erase_if(edges_, [&](const edge& e) { return x_of(e.i).to <= x; });
  const std::size_t old = edges_.size();
  for (int i : starting) {
    const rect& r = positions_[static_cast<std::size_t>(i)].r;
    const extent y = doubled(r.y1, r.y2);
    edges_.push_back({y.from, 1, i});
    edges_.push_back({y.to, 0, i});
    fresh_[static_cast<std::size_t>(i)] = 1;
  }
  std::sort(edges_.begin() + static_cast<std::ptrdiff_t>(old), edges_.end());
  std::inplace_merge(edges_.begin(), edges_.begin() + static_cast<std::ptrdiff_t>(old),
                     edges_.end());
}

// Walks the y extents across x: just before an end that follows a start,
// the members are a largest set of extents over one point. False at the
// deadline or past the sets' size.
bool sweep::scan() {
  members_.clear();
  int fresh_members = 0;
  bool grown = false;
  for (const edge& e : edges_) {
    if (late()) return false;
    const auto i = static_cast<std::size_t>(e.i);
    if (e.ends == 1) {
      slot_[i] = static_cast<int>(members_.size());
      members_.push_back(e.i);
      fresh_members += fresh_[i];
      grown = true;
      continue;
    }
    if (grown && fresh_members > 0 && members_.size() >= 2 && !emit()) return false;
    grown = false;
    const int s = slot_[i];
    members_[static_cast<std::size_t>(s)] = members_.back();
    slot_[static_cast<std::size_t>(members_.back())] = s;
    members_.pop_back();
    fresh_members -= fresh_[i];
  }
  return true;
}

// Writes the members as sets of pairwise overlapping positions: all that
// have area, with each position without width and each without height,
// and each pair of one without width and one without height.
bool sweep::emit() {
  for (std::vector<int>& f : flat_) f.clear();
  set_.clear();
  for (int i : members_) {
    const int f = flatness(positions_[static_cast<std::size_t>(i)].r);
    if (f == 0) {
      set_.push_back(i);
    } else {
      flat_[f].push_back(i);
    }
  }
  std::sort(set_.begin(), set_.end());
  // Each set is set_ with one or two flat positions put in their places:
  // sorting each whole took 40% of a run on a crowd of flat labels.
  const auto write = [&](std::initializer_list<int> extra) {
    row_ = set_;
    for (int f : extra) row_.insert(std::upper_bound(row_.begin(), row_.end(), f), f);
    if (row_.size() < 2) return true;
    out_->add(row_);
    return out_->items.size() <= most_items_ && !late();
  };
  if (flat_[1].empty() && flat_[2].empty() && flat_[3].empty()) return write({});
  for (int f : flat_[3]) {
    if (!write({f})) return false;
  }
  for (int a : flat_[1]) {
    if (flat_[2].empty() && !write({a})) return false;
    for (int b : flat_[2]) {
      if (!write({a, b})) return false;
    }
  }
  if (flat_[1].empty()) {
    for (int b : flat_[2]) {
      if (!write({b})) return false;
    }
  }
  return true;
}

}  // namespace

namespace {

// Under the hide-unlabelled model, for each city whose point some position
// of another city covers, those positions with the city's own: a label
// over the point leaves the city off the map, so it excludes each of the
// city's positions, and labels over one point overlap one another. Points
// are looked at place by place, so that a crowd at one point costs one
// test a position. False past `most_items` indices in all, or at the
// deadline.
bool add_covered_cities(conflicts* c, std::size_t most_items, clock_type::time_point deadline) {
  constexpr int side = 16, cells = (limit + side - 1) / side;
  std::vector<int> by_place(c->points.size());
  for (std::size_t k = 0; k < by_place.size(); ++k) by_place[k] = static_cast<int>(k);
  std::stable_sort(by_place.begin(), by_place.end(), [&](int a, int b) {
    return c->points[static_cast<std::size_t>(a)] < c->points[static_cast<std::size_t>(b)];
  });
  // Each place on the map: its point and its cities, by_place[from, to).
  struct place {
    int x, y;
    std::size_t from, to;
  };
  std::vector<place> places;
  std::vector<std::vector<int>> in_cell(cells * cells);
  for (std::size_t k = 0; k < by_place.size();) {
    const auto [x, y] = c->points[static_cast<std::size_t>(by_place[k])];
    std::size_t end = k;
    while (end < by_place.size() &&
           c->points[static_cast<std::size_t>(by_place[end])] == std::pair{x, y})
      ++end;
    if (x >= 0 && x < limit && y >= 0 && y < limit) {
      in_cell[static_cast<std::size_t>(y / side * cells + x / side)].push_back(
          static_cast<int>(places.size()));
      places.push_back({x, y, k, end});
    }
    k = end;
  }
  std::vector<std::vector<int>> over(c->points.size());
  std::size_t items = c->exclusive.items.size();
  for (int p = 0; p < static_cast<int>(c->positions.size()); ++p) {
    if (p % 1024 == 0 && clock_type::now() >= deadline) return false;
    const position& at = c->at(p);
    const rect& r = at.r;
    if (r.x1 >= r.x2 || r.y1 >= r.y2) continue;
    for (int cy = r.y1 / side; cy <= (r.y2 - 1) / side; ++cy) {
      for (int cx = r.x1 / side; cx <= (r.x2 - 1) / side; ++cx) {
        for (int k : in_cell[static_cast<std::size_t>(cy * cells + cx)]) {
          const place& pl = places[static_cast<std::size_t>(k)];
          if (!covers(r, pl.x, pl.y)) continue;
          for (std::size_t j = pl.from; j < pl.to; ++j) {
            const int city = by_place[j];
            if (city == at.city) continue;
            over[static_cast<std::size_t>(city)].push_back(p);
            if (++items > most_items) return false;
          }
        }
      }
    }
  }
  std::vector<int> set;
  for (std::size_t k = 0; k < over.size(); ++k) {
    const int from = c->first[k], to = c->first[k + 1];
    if (over[k].empty() || from == to) continue;
    set = over[k];
    for (int p = from; p < to; ++p) set.push_back(p);
    std::sort(set.begin(), set.end());
    c->exclusive.add(set);
    if (c->exclusive.items.size() > most_items) return false;
  }
  return true;
}

}  // namespace

conflicts find_conflicts(const map& m, labelling ask, clock_type::time_point deadline,
                         std::size_t most_items) {
  conflicts out;
  out.ask = std::move(ask);
  const int n = static_cast<int>(m.fred.size());
  out.first.assign(static_cast<std::size_t>(n) + 1, 0);
  for (int i = 0; i < n; ++i) {
    const city& c = m.fred[static_cast<std::size_t>(i)];
    out.points.emplace_back(c.x, c.y);
    for (int code = 1; code <= 4; ++code) {
      const rect r = position_rect(c, code);
      // With no label placed, used() refuses a position for leaving the
      // map (1) or for another city's point (3), which only the plain
      // model minds.
      const int16_t why = m.used(i, r.x1, r.y1, r.x2, r.y2);
      if (why == 0 || (why == 3 && out.ask.model.hide_unlabelled)) {
        const bool agrees = out.ask.passes[static_cast<std::size_t>(i)] == code;
        out.positions.push_back({i, code, r, out.ask.weight_of(i), agrees});
      }
    }
    out.first[static_cast<std::size_t>(i) + 1] = static_cast<int>(out.positions.size());
  }
  sweep s(out.positions, &out.exclusive, most_items);
  out.complete = s.run(deadline);
  if (out.complete && out.ask.model.hide_unlabelled)
    out.complete = add_covered_cities(&out, most_items, deadline);
  return out;
}
