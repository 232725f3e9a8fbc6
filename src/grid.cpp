#include "grid.h"

#include <algorithm>
#include <climits>

namespace {

// The span of cells, from `lo` to `hi` inclusive, that holds the units
// [from, to] of one axis, clipped to the map's 1000 units; empty when
// lo > hi.
struct span {
  int lo, hi;
};
span cells(int from, int to) {
  from = std::max(from, 0);
  to = std::min(to, 999);
  if (from > to) return {1, 0};
  return {from >> grid::shift, to >> grid::shift};
}

// The units of one axis whose cells hold a label starting at `at` with
// extent `size` along it. A label of size 0 is held at its line `at`.
span label_cells(int at, int size) { return cells(at, at + std::max(size, 1) - 1); }

}  // namespace

void grid::build(const std::vector<city>& cities) {
  // Only a point within [0, 998] can lie inside a rectangle that passed the
  // bounds test, whose x2 and y2 are at most 999.
  struct entry {
    int cell;
    int16_t x, y, k;
  };
  std::vector<entry> in;
  for (std::size_t k = 0; k < cities.size(); ++k) {
    const city& c = cities[k];
    if (c.x < 0 || c.x > 998 || c.y < 0 || c.y > 998) continue;
    in.push_back({cell(c.x >> shift, c.y >> shift), c.x, c.y, static_cast<int16_t>(k)});
  }
  std::sort(in.begin(), in.end(), [](const entry& a, const entry& b) {
    if (a.cell != b.cell) return a.cell < b.cell;
    if (a.x != b.x) return a.x < b.x;
    if (a.y != b.y) return a.y < b.y;
    return a.k < b.k;
  });

  point_start_.assign(side * side + 1, 0);
  points_.clear();
  for (std::size_t i = 0; i < in.size(); ++i) {
    const entry& e = in[i];
    if (i > 0 && in[i - 1].cell == e.cell && in[i - 1].x == e.x && in[i - 1].y == e.y) {
      point& p = points_.back();
      if (p.second == none) p.second = e.k;
      continue;
    }
    points_.push_back({e.x, e.y, e.k, none});
    ++point_start_[static_cast<std::size_t>(e.cell) + 1];
  }
  for (std::size_t c = 0; c < static_cast<std::size_t>(side * side); ++c) {
    point_start_[c + 1] += point_start_[c];
    std::sort(points_.begin() + point_start_[c], points_.begin() + point_start_[c + 1],
              [](const point& a, const point& b) { return a.first < b.first; });
  }

  labels_.assign(side * side, {});
  for (std::size_t k = 0; k < cities.size(); ++k) {
    if (cities[k].placed()) add_label(static_cast<int>(k), cities[k]);
  }
}

void grid::add_label(int k, const city& c) {
  const span xs = label_cells(c.posx, c.divx), ys = label_cells(c.posy, c.divy);
  const auto id = static_cast<int16_t>(k);
  for (int cy = ys.lo; cy <= ys.hi; ++cy) {
    for (int cx = xs.lo; cx <= xs.hi; ++cx) {
      std::vector<int16_t>& list = labels_[static_cast<std::size_t>(cell(cx, cy))];
      list.insert(std::lower_bound(list.begin(), list.end(), id), id);
    }
  }
}

void grid::remove_label(int k, const city& c) {
  const span xs = label_cells(c.posx, c.divx), ys = label_cells(c.posy, c.divy);
  const auto id = static_cast<int16_t>(k);
  for (int cy = ys.lo; cy <= ys.hi; ++cy) {
    for (int cx = xs.lo; cx <= xs.hi; ++cx) {
      std::vector<int16_t>& list = labels_[static_cast<std::size_t>(cell(cx, cy))];
      const auto at = std::lower_bound(list.begin(), list.end(), id);
      if (at != list.end() && *at == id) list.erase(at);
    }
  }
}

int16_t grid::conflict(const std::vector<city>& cities, int which, int x1, int y1, int x2, int y2,
                       int* by) const {
  // The lowest index in conflict so far; `none` exceeds every index. Each
  // cell's lists ascend, so a cell is left at the first index not below it.
  int best = none;
  int16_t code = 0;

  // Points first: for the city with the lowest index in conflict, a point
  // inside wins over its label, and any label of a lower index still beats
  // that point below. A point is inside only when both spans are non-empty.
  if (x1 < x2 && y1 < y2) {
    const span xs = cells(x1, x2 - 1), ys = cells(y1, y2 - 1);
    for (int cy = ys.lo; cy <= ys.hi; ++cy) {
      for (int cx = xs.lo; cx <= xs.hi; ++cx) {
        const int c = cell(cx, cy);
        for (int i = point_start_[static_cast<std::size_t>(c)];
             i < point_start_[static_cast<std::size_t>(c) + 1]; ++i) {
          const point& p = points_[static_cast<std::size_t>(i)];
          if (p.first >= best) break;
          const int k = p.first != which ? p.first : p.second;
          if (k < best && x1 <= p.x && p.x < x2 && y1 <= p.y && p.y < y2) {
            best = k;
            code = 3;
          }
        }
      }
    }
  }

  // A label overlaps when posx < x2 and posx + divx > x1 (and so for y).
  // Along an axis where x1 >= x2 that needs a label covering unit x1, and
  // one of size 0 never does; otherwise the label covers a unit of
  // [x1, x2), or has size 0 and stands strictly inside it.
  const span xs = cells(x1, std::max(x1, x2 - 1)), ys = cells(y1, std::max(y1, y2 - 1));
  for (int cy = ys.lo; cy <= ys.hi; ++cy) {
    for (int cx = xs.lo; cx <= xs.hi; ++cx) {
      for (const int16_t k : labels_[static_cast<std::size_t>(cell(cx, cy))]) {
        if (k >= best) break;
        if (k == which) continue;
        const city& l = cities[static_cast<std::size_t>(k)];
        if (l.posy + l.divy > y1 && l.posy < y2 && l.posx + l.divx > x1 && l.posx < x2) {
          best = k;
          code = 2;
          break;
        }
      }
    }
  }

  if (by != nullptr) *by = code != 0 ? best : -1;
  return code;
}
