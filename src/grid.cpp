#include "grid.h"

#include <algorithm>

namespace {

// The span of cells, from `lo` to `hi` inclusive, that holds the units
// [from, to] of one axis, clipped to the map's 1000 units; empty when
// lo > hi.
struct span {
  int lo, hi;
};
span cells(int shift, int from, int to) {
  from = std::max(from, 0);
  to = std::min(to, 999);
  if (from > to) return {1, 0};
  return {from >> shift, to >> shift};
}

// The units of one axis whose cells hold a label starting at `at` with
// extent `size` along it. A label of size 0 is held at its line `at`.
span label_span(int at, int size) {
  return cells(grid::label_shift, at, at + std::max(size, 1) - 1);
}

}  // namespace

bool grid::overlaps(const label& l, int x1, int y1, int x2, int y2) {
  return l.y + l.h > y1 && l.y < y2 && l.x + l.w > x1 && l.x < x2;
}

void grid::build(const std::vector<city>& cities) {
  // Only a point within [0, 998] can lie inside a rectangle that passed the
  // bounds test, whose x2 and y2 are at most 999.
  auto cell_of = [](const city& c) {
    const bool inside = c.x >= 0 && c.x <= 998 && c.y >= 0 && c.y <= 998;
    return inside ? cell(point_shift, c.x >> point_shift, c.y >> point_shift) : point_cells;
  };
  // The points by cell, each cell's in ascending order of city.
  std::vector<int> start(point_cells + 2, 0);
  for (const city& c : cities) ++start[cell_of(c) + 1];
  for (std::size_t c = 0; c < point_cells; ++c) start[c + 1] += start[c];
  std::vector<point> by_cell(static_cast<std::size_t>(start[point_cells]));
  std::vector<int> fill(start.begin(), start.end() - 1);
  for (std::size_t k = 0; k < cities.size(); ++k) {
    const city& c = cities[k];
    const std::size_t at = cell_of(c);
    if (at == point_cells) continue;
    by_cell[static_cast<std::size_t>(fill[at]++)] = {c.x, c.y, static_cast<int16_t>(k), none};
  }

  // Cities sharing a point become one entry with their two lowest indices.
  point_start_.assign(point_cells + 1, 0);
  points_.clear();
  const auto same_place = [](const point& a, const point& b) { return a.x == b.x && a.y == b.y; };
  for (std::size_t c = 0; c < point_cells; ++c) {
    const auto from = by_cell.begin() + start[c], to = by_cell.begin() + start[c + 1];
    if (from == to) {
      point_start_[c + 1] = static_cast<int>(points_.size());
      continue;
    }
    std::sort(from, to, [](const point& a, const point& b) {
      if (a.x != b.x) return a.x < b.x;
      return a.y != b.y ? a.y < b.y : a.first < b.first;
    });
    const auto first = points_.size();
    for (auto at = from; at != to; ++at) {
      if (at != from && same_place(*at, points_.back())) {
        if (points_.back().second == none) points_.back().second = at->first;
      } else {
        points_.push_back(*at);
      }
    }
    std::sort(points_.begin() + static_cast<std::ptrdiff_t>(first), points_.end(),
              [](const point& a, const point& b) { return a.first < b.first; });
    point_start_[c + 1] = static_cast<int>(points_.size());
  }

  points_at_.assign(cities.size() * 4, unknown);
  // Most cells of a small map stay empty: clearing only the others keeps
  // building again cheap.
  if (labels_.size() != label_cells) labels_.assign(label_cells, {});
  for (std::vector<label>& list : labels_) {
    if (!list.empty()) list.clear();
  }
  for (std::size_t k = 0; k < cities.size(); ++k) {
    if (cities[k].placed()) add_label(static_cast<int>(k), cities[k]);
  }
}

void grid::add_label(int k, const city& c) {
  const span xs = label_span(c.posx, c.divx), ys = label_span(c.posy, c.divy);
  const label l{static_cast<int16_t>(k), c.posx, c.posy, c.divx, c.divy};
  for (int cy = ys.lo; cy <= ys.hi; ++cy) {
    for (int cx = xs.lo; cx <= xs.hi; ++cx) {
      labels_[cell(label_shift, cx, cy)].push_back(l);
    }
  }
}

void grid::remove_label(int k, const city& c) {
  const span xs = label_span(c.posx, c.divx), ys = label_span(c.posy, c.divy);
  const label l{static_cast<int16_t>(k), c.posx, c.posy, c.divx, c.divy};
  for (int cy = ys.lo; cy <= ys.hi; ++cy) {
    for (int cx = xs.lo; cx <= xs.hi; ++cx) {
      std::vector<label>& list = labels_[cell(label_shift, cx, cy)];
      const auto at =
          std::find_if(list.begin(), list.end(), [&](const label& m) { return m.k == l.k; });
      if (at == list.end()) continue;
      *at = list.back();
      list.pop_back();
    }
  }
}

int grid::point_in(int which, int x1, int y1, int x2, int y2, bool any) const {
  // A point is inside only when both spans are non-empty.
  if (x1 >= x2 || y1 >= y2) return none;
  int best = none;
  const span xs = cells(point_shift, x1, x2 - 1), ys = cells(point_shift, y1, y2 - 1);
  const auto w = static_cast<unsigned>(x2 - x1), h = static_cast<unsigned>(y2 - y1);
  for (int cy = ys.lo; cy <= ys.hi; ++cy) {
    for (int cx = xs.lo; cx <= xs.hi; ++cx) {
      const std::size_t c = cell(point_shift, cx, cy);
      for (int i = point_start_[c]; i < point_start_[c + 1]; ++i) {
        const point& p = points_[static_cast<std::size_t>(i)];
        // The cell's points ascend by `first`, and `second` is above it.
        if (p.first >= best) break;
        const int k = p.first != which ? p.first : p.second;
        // Random points fall inside or not with no pattern a branch
        // predictor could learn, so the test is computed, not branched on.
        const bool inside =
            static_cast<unsigned>(p.x - x1) < w && static_cast<unsigned>(p.y - y1) < h;
        best = inside && k < best ? k : best;
        if (any && best != none) return best;
      }
    }
  }
  return best;
}

template <class F>
bool grid::any_label(int x1, int y1, int x2, int y2, F f) const {
  // A label overlaps when posx < x2 and posx + divx > x1 (and so for y).
  // Along an axis where x1 >= x2 that needs a label covering unit x1, and
  // one of size 0 never does; otherwise the label covers a unit of
  // [x1, x2), or has size 0 and stands strictly inside it.
  const span xs = cells(label_shift, x1, std::max(x1, x2 - 1)),
             ys = cells(label_shift, y1, std::max(y1, y2 - 1));
  for (int cy = ys.lo; cy <= ys.hi; ++cy) {
    for (int cx = xs.lo; cx <= xs.hi; ++cx) {
      for (const label& l : labels_[cell(label_shift, cx, cy)]) {
        if (f(l)) return true;
      }
    }
  }
  return false;
}

int16_t grid::conflict(int which, int x1, int y1, int x2, int y2, int* by) const {
  // For the city with the lowest index in conflict a point inside wins over
  // its label, so only labels of lower indices can change the answer.
  int best = point_in(which, x1, y1, x2, y2, false);
  int16_t code = best != none ? 3 : 0;
  any_label(x1, y1, x2, y2, [&](const label& l) {
    if (l.k < best && l.k != which && overlaps(l, x1, y1, x2, y2)) {
      best = l.k;
      code = 2;
    }
    return false;
  });
  if (by != nullptr) *by = code != 0 ? best : -1;
  return code;
}

bool grid::position_free(int which, int code, int x1, int y1, int x2, int y2) {
  int8_t& points =
      points_at_[static_cast<std::size_t>(which) * 4 + static_cast<std::size_t>(code - 1)];
  if (points == unknown) points = point_in(which, x1, y1, x2, y2, true) != none ? taken : open;
  return points == open && !any_label(x1, y1, x2, y2, [&](const label& l) {
           return l.k != which && overlaps(l, x1, y1, x2, y2);
         });
}
