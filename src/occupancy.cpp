/*
 * Finds which rule a label rectangle breaks and against which city. Under the plain model the
 * question goes straight to the map; under hide-unlabelled a grid of square cells lists the
 * labelled cities' points and labels, and test() looks only in the cells its rectangle meets. The
 * constructor indexes the labels already placed; one placed later must be passed to add(), or that
 * index does not know it.
 */
#include "occupancy.h"

#include <algorithm>

namespace {

bool on_map(const rect& r) { return r.x1 >= 0 && r.x2 < limit && r.y1 >= 0 && r.y2 < limit; }

rect label_of(const city& c) { return {c.posx, c.posy, c.posx + c.divx, c.posy + c.divy}; }

bool point_on_map(const city& c) { return c.x >= 0 && c.x < limit && c.y >= 0 && c.y < limit; }

}  // namespace

// A rectangle meets the cells of its ends included: two overlapping
// rectangles share the point (max x1, max y1), which lies within both, and
// a point covered lies within the rectangle.
template <class F>
void occupancy::each_cell(const rect& r, F f) const {
  // The rectangle must lie on the map, or the cell numbers would leave the index. With cells of 32
  // units, x from 30 to 64 visits columns 0, 1 and 2.
  for (int y = r.y1 / side; y <= r.y2 / side; ++y) {
    for (int x = r.x1 / side; x <= r.x2 / side; ++x) f(static_cast<std::size_t>(y * cells + x));
  }
}

void occupancy::note(std::vector<entry>* in, const rect& r, int city) {
  for (entry& e : *in) {
    if (e.r.x1 != r.x1 || e.r.y1 != r.y1 || e.r.x2 != r.x2 || e.r.y2 != r.y2) continue;
    // Cities 7, 3 and 5 noted in turn leave (7, -1), then (3, 7), then (3, 5).
    if (city < e.first) {
      e.second = e.first;
      e.first = city;
    } else if (e.second < 0 || city < e.second) {
      e.second = city;
    }
    return;
  }
  in->push_back({r, city, -1});
}

occupancy::occupancy(const map& m, bool hide_unlabelled) : m_(m), hide_(hide_unlabelled) {
  if (!hide_) return;
  points_.resize(cells * cells);
  labels_.resize(cells * cells);
  for (int i = 0; i < static_cast<int>(m.fred.size()); ++i) {
    if (m.fred[static_cast<std::size_t>(i)].placed()) add(i);
  }
}

void occupancy::add(int i) {
  if (!hide_) return;
  const city& c = m_.fred[static_cast<std::size_t>(i)];
  const rect l = label_of(c);
  each_cell(l, [&](std::size_t k) { note(&labels_[k], l, i); });
  // A point off the map has no cell, so it must not be indexed.
  if (point_on_map(c))
    note(&points_[static_cast<std::size_t>(c.y / side * cells + c.x / side)], {c.x, c.y, c.x, c.y},
         i);
}

int occupancy::test(int which, const rect& r, int* by) const {
  if (!hide_) return m_.used(which, r.x1, r.y1, r.x2, r.y2, by);
  if (by != nullptr) *by = -1;
  if (!on_map(r)) return off_the_map;
  // One past the last city index, so that the first real conflict beats it.
  int best = static_cast<int>(m_.fred.size()), code = free_position;
  const auto offer = [&](int k, int c) {
    static constexpr int rank[] = {0, 0, 1, 0, 2};  // 3, then 2, then 4
    // k is -1 when the entry holds no city but `which`.
    if (k < 0 || k > best) return;
    if (k < best || rank[c] < rank[code]) {
      best = k;
      code = c;
    }
  };
  each_cell(r, [&](std::size_t k) {
    for (const entry& p : points_[k]) {
      if (covers(r, p.r.x1, p.r.y1)) offer(p.other_than(which), covers_point);
    }
    for (const entry& l : labels_[k]) {
      if (overlap(l.r, r)) offer(l.other_than(which), overlaps_label);
    }
  });
  const city& own = m_.fred[static_cast<std::size_t>(which)];
  if (point_on_map(own)) {
    // One cell is enough, since a label is listed in every cell it meets.
    for (const entry& l : labels_[static_cast<std::size_t>(own.y / side * cells + own.x / side)]) {
      if (covers(l.r, own.x, own.y)) offer(l.other_than(which), point_covered);
    }
  }
  if (code == free_position) return free_position;
  if (by != nullptr) *by = best;
  return code;
}
