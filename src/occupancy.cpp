#include "occupancy.h"

#include <algorithm>

#include "map.h"

namespace {

bool on_map(const rect& r) { return r.x1 >= 0 && r.x2 < limit && r.y1 >= 0 && r.y2 < limit; }

rect label_of(const city& c) { return {c.posx, c.posy, c.posx + c.divx, c.posy + c.divy}; }

}  // namespace

// A rectangle meets the cells of its ends included: two overlapping
// rectangles share the point (max x1, max y1), which lies within both, and
// a point covered lies within the rectangle.
template <class F>
void occupancy::each_cell(const rect& r, F f) const {
  for (int y = r.y1 / side; y <= r.y2 / side; ++y) {
    for (int x = r.x1 / side; x <= r.x2 / side; ++x) f(y * cells + x);
  }
}

occupancy::occupancy(const std::vector<city>& cities, bool hide_unlabelled)
    : cities_(cities), hide_(hide_unlabelled), points_(cells * cells), labels_(cells * cells) {
  for (int i = 0; i < static_cast<int>(cities.size()); ++i) {
    const city& c = cities[static_cast<std::size_t>(i)];
    if (c.x >= 0 && c.x < limit && c.y >= 0 && c.y < limit)
      points_[static_cast<std::size_t>(cell(c.x, c.y))].push_back(i);
    if (c.placed()) add(i);
  }
}

void occupancy::add(int i) {
  each_cell(label_of(cities_[static_cast<std::size_t>(i)]),
            [&](int k) { labels_[static_cast<std::size_t>(k)].push_back(i); });
}

int occupancy::test(int which, const rect& r, int* by) const {
  if (by != nullptr) *by = -1;
  if (!on_map(r)) return off_the_map;
  // Per city in conflict, its rank among the codes it could be given.
  int best = static_cast<int>(cities_.size()), code = free_position;
  const auto offer = [&](int k, int c) {
    static constexpr int rank[] = {0, 0, 1, 0, 2};  // 3, then 2, then 4
    if (k == which || k > best) return;
    if (k < best || rank[c] < rank[code]) {
      best = k;
      code = c;
    }
  };
  each_cell(r, [&](int k) {
    for (int i : points_[static_cast<std::size_t>(k)]) {
      const city& c = cities_[static_cast<std::size_t>(i)];
      if ((!hide_ || c.placed()) && covers(r, c.x, c.y)) offer(i, covers_point);
    }
    for (int i : labels_[static_cast<std::size_t>(k)]) {
      if (overlap(label_of(cities_[static_cast<std::size_t>(i)]), r)) offer(i, overlaps_label);
    }
  });
  const city& own = cities_[static_cast<std::size_t>(which)];
  if (hide_ && own.x >= 0 && own.x < limit && own.y >= 0 && own.y < limit) {
    for (int i : labels_[static_cast<std::size_t>(cell(own.x, own.y))]) {
      if (covers(label_of(cities_[static_cast<std::size_t>(i)]), own.x, own.y))
        offer(i, point_covered);
    }
  }
  if (code == free_position) return free_position;
  if (by != nullptr) *by = best;
  return code;
}
