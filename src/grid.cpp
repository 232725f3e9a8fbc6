#include "grid.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

// The cells along an axis for cells of 1 << shift units.
constexpr int side_for(int shift) { return (999 >> shift) + 1; }

// Bit p - 1 set for each position p of c whose rectangle, as position_rect()
// gives it, leaves the map. A rectangle may reach x2 = 999 but not 1000, so
// a label's last column and row are at most 998.
[[gnu::always_inline]] inline unsigned off_map(const city& c) {
  const int x = c.x, y = c.y, w = c.divx, h = c.divy;
  const bool left = x - w >= 0 && x < 1000, right = x + 1 >= 0 && x + 1 + w < 1000;
  const bool above = y - h >= 0 && y < 1000, below = y + 1 >= 0 && y + 1 + h < 1000;
  const unsigned on =
      static_cast<unsigned>(left && above) | static_cast<unsigned>(left && below) << 1 |
      static_cast<unsigned>(right && above) << 2 | static_cast<unsigned>(right && below) << 3;
  return ~on & 0xfu;
}

}  // namespace

const std::array<uint8_t, 80> grid::cycle = [] {
  std::array<uint8_t, 80> t{};
  for (unsigned from = 0; from <= 4; ++from) {
    for (unsigned taken = 0; taken < 16; ++taken) {
      // Bit j of `after` is code (from + j) % 4 + 1, the j + 1-th of the
      // cycle; the label's own position ends it.
      const unsigned own = from != 0 ? 1u << (from - 1) : 0;
      const unsigned free = ~(taken | own) & 0xfu;
      const unsigned after = (free >> from | free << (4 - from)) & 0xfu;
      t[from * 16 + taken] = static_cast<uint8_t>(
          after != 0 ? (from + static_cast<unsigned>(std::countr_zero(after))) % 4 + 1 : from);
    }
  }
  return t;
}();

unsigned grid::held_far(const city& c) const {
  // fixed_ says which positions lie on the map for the records as build()
  // found them; a label is flipped into the bitmap without clipping, so
  // here, where nothing else keeps that within the bitmap, c says again.
  const unsigned taken =
      c.divx <= units_read ? held<1>(bits_.data(), c, c.divy) : held<2>(bits_.data(), c, c.divy);
  return taken | off_map(c);
}

grid::span grid::cells(int from, int to) const {
  from = std::max(from, 0);
  to = std::min(to, 999);
  if (from > to) return {1, 0};
  return {from >> shift_, to >> shift_};
}

grid::span grid::label_span(int at, int size) const {
  return cells(at, at + std::max(size, 1) - 1);
}

void grid::build(const std::vector<city>& cities) {
  // Cells of 8 units serve the most crowded maps best (docs/occupancy-index.md);
  // fewer cities get larger cells, as many as they need, so that a map costs
  // what its cities need and not what its area does.
  const std::size_t most = std::max<std::size_t>(1, 2 * cities.size());
  shift_ = 3;
  while (shift_ < 10 && static_cast<std::size_t>(side_for(shift_) * side_for(shift_)) > most)
    ++shift_;
  side_ = side_for(shift_);

  const std::size_t n = cities.size();
  where_.resize(n);
  point_start_.clear();
  points_.clear();

  // Each city's positions that are off the map or hold a point; every entry
  // is written below.
  fixed_.resize(n);
  use_bits_ = n >= bitmap_from;
  // The height of labels that are tested against the bitmap folded as
  // tall_from describes, or 0 for none.
  int tall_h = 0;
  if (!use_bits_) {
    for (std::size_t k = 0; k < n; ++k) where_[k] = {cities[k].x, cities[k].y};
    index_points();
  } else {
    bits_.resize(static_cast<std::size_t>(1000 * words + 1));
    std::memset(bits_.data(), 0, bits_.size() * sizeof(uint64_t));
    // The bitmap holds the points first: none of a city's positions holds
    // its own point or any other on that point, so a set bit in one is
    // another city's point.
    // The lowest of the heights that the most such cities share, counted
    // as they come, so that a small map does not look through every height.
    std::array<int, 1000> of_height{};
    int most = 0, most_h = 0;
    for (std::size_t k = 0; k < n; ++k) {
      const city& c = cities[k];
      where_[k] = {c.x, c.y};
      if (uint64_t* word = point_word(c)) *word |= uint64_t{1} << (c.x & 63);
      if (c.divy > 4 && c.divy < 1000 && c.divx >= 1 && c.divx <= 128) {
        const int h = c.divy, count = ++of_height[static_cast<std::size_t>(h)];
        if (count > most || (count == most && h < most_h)) most = count, most_h = h;
      }
    }
    if (most >= tall_from) tall_h = most_h;
  }
  // Marks in fixed_ a city of height tall_h left for the folded bitmap.
  constexpr uint8_t later = 0x80;
  for (std::size_t k = 0; k < n; ++k) {
    const city& c = cities[k];
    const int w = c.divx, h = c.divy;
    if (tall_h != 0 && h == tall_h && w >= 1 && w <= 128) {
      fixed_[k] = later;
      continue;
    }
    const unsigned off = off_map(c);
    // The positions still to be tested, and those found to hold a point: a
    // rectangle without an area holds none.
    unsigned open = w > 0 && h > 0 ? ~off & 0xfu : 0, point = 0;
    if (use_bits_ && open != 0 && w <= 64 && h <= 4) {
      // A small label's four positions at once, with no branch between
      // them. Testing a large one's rows at once would cost more than the
      // branches it spares: on a crowded map its first row mostly decides.
      point = (w <= units_read ? held<1>(bits_.data(), c, h) : held<2>(bits_.data(), c, h)) & open;
      open = 0;
    }
    for (unsigned todo = open; todo != 0; todo &= todo - 1) {
      const int code = std::countr_zero(todo) + 1;
      const rect r = position_rect(c, code);
      const bool in = use_bits_
                          ? bits_any(r.x1, r.y1, r.x2, r.y2)
                          : point_in(static_cast<int>(k), r.x1, r.y1, r.x2, r.y2, true) != none;
      point |= static_cast<unsigned>(in) << (code - 1);
    }
    fixed_[k] = static_cast<uint8_t>(off | point);
  }
  if (tall_h != 0) {
    // Every other city is done with the bitmap, so it is folded in place.
    // After fold(1), fold(2) ... fold(span / 2) row y holds the OR of rows
    // y to y + span - 1, and fold(r) then of y to y + span + r - 1. Rows
    // past the map's last hold nothing, and the spare word stays 0.
    const auto fold = [&](int by) {
      const auto down = static_cast<std::size_t>(by * words);
      for (std::size_t i = 0; i + down < 1000 * words; ++i) bits_[i] |= bits_[i + down];
    };
    int span = 1;
    for (; 2 * span <= tall_h; span *= 2) fold(span);
    if (span < tall_h) fold(tall_h - span);
    // Then each position of such a label is one row.
    for (std::size_t k = 0; k < n; ++k) {
      if (fixed_[k] != later) continue;
      const city& c = cities[k];
      const unsigned off = off_map(c);
      const unsigned point =
          c.divx <= 2 * units_read ? held<2>(bits_.data(), c, 1) : held<3>(bits_.data(), c, 1);
      fixed_[k] = static_cast<uint8_t>(off | (point & ~off));
    }
  }
  if (use_bits_ && tall_h == 0 && n < clear_points_below) {
    // The points alone are set: each is cleared in its word.
    for (const city& c : cities) {
      if (uint64_t* word = point_word(c)) *word = 0;
    }
  } else if (use_bits_) {
    // At one bit a point, a crowded map's points touch nearly every word,
    // and a folded bitmap has them spread over rows: clearing every word
    // in order costs less than clearing each point's at random.
    std::memset(bits_.data(), 0, bits_.size() * sizeof(uint64_t));
  } else {
    bits_.resize(0);
  }

  // The cells of labels wait for the first question that needs them.
  labels_.clear();
  indexed_.clear();
  placed_.assign(cities.size(), label{-1, 0, 0, 0, 0});
  dirty_.clear();
  is_dirty_.clear();
  groups_.clear();
  flat_ = odd_ = 0;
  bits_exact_ = true;
  lines_ = false;
  rows_inside_.reset(false);
  cols_inside_.reset(false);
  on_rows_.reset(true);
  on_cols_.reset(true);
  on_points_.reset(true);
  update_fast();
  for (std::size_t k = 0; k < cities.size(); ++k) {
    if (cities[k].placed()) add_label(static_cast<int>(k), cities[k]);
  }
}

void grid::sync() const {
  if (labels_.empty()) {
    // Made at the first question: every placed label goes in, and from
    // then on the labels that move are marked.
    labels_.resize(static_cast<std::size_t>(side_ * side_));
    indexed_.assign(placed_.size(), label{-1, 0, 0, 0, 0});
    is_dirty_.assign(placed_.size(), 0);
    dirty_.reserve(placed_.size());
    for (std::size_t k = 0; k < placed_.size(); ++k) {
      if (placed_[k].k >= 0) mark(static_cast<int>(k));
    }
  }
  for (const int16_t k : dirty_) {
    const auto at = static_cast<std::size_t>(k);
    is_dirty_[at] = 0;
    if (const label& old = indexed_[at]; old.k >= 0) unindex(k, old);
    if (const label& now = placed_[at]; now.k >= 0) index(k, now);
    indexed_[at] = placed_[at];
  }
  dirty_.clear();
}

void grid::unindex(int16_t k, const label& l) const {
  // The entry standing for k: its own, or its group's while k is the
  // lowest there.
  int16_t entry = k, lowest = k;
  bool gone = true;
  if (grouped(l)) {
    const auto group = groups_.find(key(l));
    std::vector<int16_t>& cities = group->second;
    entry = cities.front();
    cities.erase(std::lower_bound(cities.begin(), cities.end(), k));
    if (!cities.empty()) {
      if (entry != k) return;
      lowest = cities.front();
      gone = false;
    } else {
      groups_.erase(group);
    }
  }
  const span xs = label_span(l.x, l.w), ys = label_span(l.y, l.h);
  for (int cy = ys.lo; cy <= ys.hi; ++cy) {
    for (int cx = xs.lo; cx <= xs.hi; ++cx) {
      std::vector<label>& list = labels_[cell(cx, cy)];
      const auto it =
          std::find_if(list.begin(), list.end(), [&](const label& m) { return m.k == entry; });
      if (it == list.end()) continue;
      if (gone) {
        *it = list.back();
        list.pop_back();
      } else {
        it->k = lowest;
      }
    }
  }
}

void grid::index(int16_t k, const label& l) const {
  // A city joining a group that has an entry takes it over when it is the
  // lowest there.
  int16_t was = none;
  if (grouped(l)) {
    std::vector<int16_t>& cities = groups_[key(l)];
    if (!cities.empty()) was = cities.front();
    cities.insert(std::lower_bound(cities.begin(), cities.end(), k), k);
    if (was != none && was < k) return;
  }
  const span xs = label_span(l.x, l.w), ys = label_span(l.y, l.h);
  for (int cy = ys.lo; cy <= ys.hi; ++cy) {
    for (int cx = xs.lo; cx <= xs.hi; ++cx) {
      std::vector<label>& list = labels_[cell(cx, cy)];
      if (was == none) {
        // Room for a few from the first: most cells hold several labels.
        if (list.capacity() == 0) list.reserve(4);
        list.push_back(l);
        list.back().k = k;
        continue;
      }
      const auto it =
          std::find_if(list.begin(), list.end(), [&](const label& m) { return m.k == was; });
      if (it != list.end()) it->k = k;
    }
  }
}

int grid::other_than(const label& l, int which) const {
  if (l.k != which) return l.k;
  if (!grouped(l)) return none;
  const std::vector<int16_t>& cities = groups_.find(key(l))->second;
  return cities.size() > 1 ? cities[1] : none;
}

void grid::index_points() const {
  if (!point_start_.empty()) return;
  const auto count = static_cast<std::size_t>(side_ * side_);
  // Only a point within [0, 998] can lie inside a rectangle that passed the
  // bounds test, whose x2 and y2 are at most 999.
  auto cell_of = [&](const place& c) {
    const bool inside = c.x >= 0 && c.x <= 998 && c.y >= 0 && c.y <= 998;
    return inside ? cell(c.x >> shift_, c.y >> shift_) : count;
  };
  // The points by cell, each cell's in ascending order of city.
  std::vector<int> start(count + 2, 0);
  for (const place& c : where_) ++start[cell_of(c) + 1];
  for (std::size_t c = 0; c < count; ++c) start[c + 1] += start[c];
  std::vector<point> by_cell(static_cast<std::size_t>(start[count]));
  std::vector<int> fill(start.begin(), start.end() - 1);
  for (std::size_t k = 0; k < where_.size(); ++k) {
    const place& c = where_[k];
    const std::size_t at = cell_of(c);
    if (at == count) continue;
    by_cell[static_cast<std::size_t>(fill[at]++)] = {c.x, c.y, static_cast<int16_t>(k), none};
  }

  // Cities sharing a point become one entry with their two lowest indices.
  point_start_.assign(count + 1, 0);
  points_.clear();
  const auto same_place = [](const point& a, const point& b) { return a.x == b.x && a.y == b.y; };
  for (std::size_t c = 0; c < count; ++c) {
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
}

bool grid::wide_bits_any(int x1, int y1, int x2, int y2) const {
  const int first = x1 >> 6, last = (x2 - 1) >> 6;
  const uint64_t first_mask = ~uint64_t{0} << (x1 & 63);
  const uint64_t last_mask = ~uint64_t{0} >> (63 - ((x2 - 1) & 63));
  for (int y = y1; y < y2; ++y) {
    const uint64_t* row = &bits_[static_cast<std::size_t>(y * words)];
    uint64_t any = row[first] & first_mask;
    for (int w = first + 1; w < last; ++w) any |= row[w];
    if (last > first)
      any |= row[last] & last_mask;
    else
      any &= last_mask;
    if (any != 0) return true;
  }
  return false;
}

int grid::point_in(int which, int x1, int y1, int x2, int y2, bool any) const {
  // A point is inside only when both spans are non-empty.
  if (x1 >= x2 || y1 >= y2) return none;
  int best = none;
  const span xs = cells(x1, x2 - 1), ys = cells(y1, y2 - 1);
  const auto w = static_cast<unsigned>(x2 - x1), h = static_cast<unsigned>(y2 - y1);
  for (int cy = ys.lo; cy <= ys.hi; ++cy) {
    for (int cx = xs.lo; cx <= xs.hi; ++cx) {
      const std::size_t c = cell(cx, cy);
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
  const span xs = cells(x1, std::max(x1, x2 - 1)), ys = cells(y1, std::max(y1, y2 - 1));
  for (int cy = ys.lo; cy <= ys.hi; ++cy) {
    for (int cx = xs.lo; cx <= xs.hi; ++cx) {
      for (const label& l : labels_[cell(cx, cy)]) {
        if (f(l)) return true;
      }
    }
  }
  return false;
}

int16_t grid::conflict(int which, int x1, int y1, int x2, int y2, int* by) const {
  index_points();
  // For the city with the lowest index in conflict a point inside wins over
  // its label, so only labels of lower indices can change the answer.
  int best = point_in(which, x1, y1, x2, y2, false);
  int16_t code = best != none ? 3 : 0;
  // The bitmaps say at once when no label overlaps, unless the city's own
  // label, which they cannot leave out, does; the cells name the lowest.
  const auto clear = [&] {
    if (!exact_ || x1 > x2 || y1 > y2) return false;
    if (which >= 0 && static_cast<std::size_t>(which) < placed_.size()) {
      const label& own = placed_[static_cast<std::size_t>(which)];
      if (own.k >= 0 && overlaps(own, x1, y1, x2, y2)) return false;
    }
    return labels_free(x1, y1, x2, y2);
  };
  if (best != 0 && !clear()) {
    sync();
    any_label(x1, y1, x2, y2, [&](const label& l) {
      if (l.k < best && overlaps(l, x1, y1, x2, y2)) {
        if (const int k = other_than(l, which); k < best) {
          best = k;
          code = 2;
        }
      }
      return false;
    });
  }
  if (by != nullptr) *by = code != 0 ? best : -1;
  return code;
}

bool grid::slow_free(int which, int x1, int y1, int x2, int y2) const {
  sync();
  return !any_label(x1, y1, x2, y2, [&](const label& l) {
    return overlaps(l, x1, y1, x2, y2) && other_than(l, which) != none;
  });
}

void grid::make_lines() const {
  if (lines_) return;
  lines_ = true;
  for (const label& l : placed_) {
    if (l.k >= 0 && l.w > 0 && l.h > 0) lay_inside(l, true);
  }
  // step() flips the bitmap alone.
  update_fast();
}

void grid::lay_inside(const label& l, bool on, unsigned layers) const {
  // The lines inside [x, x + w) are x + 1 to x + w - 1: on the column axis
  // the places 2 (x + 1) to 2 (x + w - 1).
  const int x = l.x, y = l.y, w = l.w, h = l.h;
  if ((layers & row_lines) != 0) {
    if (on)
      rows_inside_.add(y + 1, y + h - 1, 2 * x + 1, 2 * (x + w) - 1);
    else
      rows_inside_.remove(y + 1, y + h - 1, 2 * x + 1, 2 * (x + w) - 1);
  }
  if ((layers & column_lines) != 0) {
    if (on)
      cols_inside_.add(y, y + h - 1, 2 * x + 2, 2 * (x + w) - 2);
    else
      cols_inside_.remove(y, y + h - 1, 2 * x + 2, 2 * (x + w) - 2);
  }
}

void grid::lay_flat(const label& l, bool on) {
  const int x = l.x, y = l.y, w = l.w, h = l.h;
  line_bits& layer = h == 0 ? (w == 0 ? on_points_ : on_rows_) : on_cols_;
  // The label's own line, and the places it holds along it.
  const int line = h == 0 ? y : x;
  const int from = h == 0 ? 2 * x + (w != 0) : 2 * y + 1,
            to = h == 0 ? 2 * (x + w) - (w != 0) : 2 * (y + h) - 1;
  if (on)
    layer.add(line, line, from, to);
  else
    layer.remove(line, line, from, to);
}

bool grid::labels_free(int x1, int y1, int x2, int y2) const {
  // Each kind of label that can overlap a rectangle of this shape: a label
  // of height 0 overlaps only a rectangle that holds its row line inside,
  // and so on (line_bits.h).
  const int xs = 2 * x1 + 1, xe = 2 * x2 - 1, ys = 2 * y1 + 1, ye = 2 * y2 - 1;
  if (x1 < x2 && y1 < y2) {
    if (bits_any(x1, y1, x2, y2)) return false;
    return flat_ == 0 ||
           !(on_rows_.any(y1 + 1, y2 - 1, xs, xe) || on_points_.any(y1 + 1, y2 - 1, xs, xe) ||
             on_cols_.any(x1 + 1, x2 - 1, ys, ye));
  }
  make_lines();
  if (x1 < x2)
    return !(rows_inside_.any(y1, y1, xs, xe) || on_cols_.any(x1 + 1, x2 - 1, 2 * y1, 2 * y1));
  if (y1 < y2)
    return !(cols_inside_.any(y1, y2 - 1, 2 * x1, 2 * x1) ||
             on_rows_.any(y1 + 1, y2 - 1, 2 * x1, 2 * x1));
  return !rows_inside_.any(y1, y1, 2 * x1, 2 * x1);
}

bool grid::free_by_layers(int which, int x1, int y1, int x2, int y2) {
  // The city's own label is left out of the test by taking it off what the
  // test reads (labels_free()) while it runs: a label with an area off the
  // bitmap for a rectangle with an area, else off the layers of the lines
  // inside it that the rectangle's shape asks about.
  const bool area = x1 < x2 && y1 < y2;
  if (!area) make_lines();
  const unsigned inside = x1 == x2 && y1 < y2 ? column_lines : row_lines;
  const label own = placed_[static_cast<std::size_t>(which)];
  const bool lift = own.k >= 0 && overlaps(own, x1, y1, x2, y2);
  const auto lay = [&](bool on) {
    if (own.w > 0 && own.h > 0) {
      if (area)
        paint(own, on);
      else
        lay_inside(own, on, inside);
    } else {
      lay_flat(own, on);
    }
  };
  if (lift) lay(false);
  const bool free = labels_free(x1, y1, x2, y2);
  if (lift) lay(true);
  return free;
}
