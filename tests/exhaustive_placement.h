// The most labels a small map can hold, found by trying every placement:
// the reference that the optimiser's count and bound must agree with; and
// placements other than the passes' for the optimiser to start from.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "city.h"
#include "linear_placement.h"
#include "map.h"

// The most labels any placement of the cities holds and, when asked,
// among placements with that many, the most labels at the code the passes
// give them (-1 when not asked).
struct best_placement {
  int count = -1;
  int agreeing = -1;
};
// choices[k][j]: whether city k may take code j (0: unplaced).
using choices = std::vector<std::array<bool, 5>>;

// Every city from k on in turn unplaced or at each of its positions, each
// position judged by the plain occupancy scan against the cities placed
// before it. With `passes` null only the count matters, and a branch that
// cannot beat the best found is left.
inline void search(std::vector<city>& cities, const std::vector<int>* passes,
                   const choices* allowed, std::size_t k, int count, int agreeing,
                   best_placement* best) {
  const int most = count + static_cast<int>(cities.size() - k);
  if (most < best->count || (passes == nullptr && most == best->count)) return;
  if (k == cities.size()) {
    if (count > best->count || (count == best->count && agreeing > best->agreeing))
      *best = {count, agreeing};
    return;
  }
  const auto may = [&](int code) {
    return allowed == nullptr || (*allowed)[k][static_cast<std::size_t>(code)];
  };
  city& c = cities[k];
  for (int code = 1; code <= 4; ++code) {
    const rect r = position_rect(c, code);
    if (!may(code) || linear_used(cities, static_cast<int>(k), r.x1, r.y1, r.x2, r.y2) != 0)
      continue;
    c.posx = static_cast<int16_t>(r.x1);
    c.posy = static_cast<int16_t>(r.y1);
    const int agrees = passes != nullptr && (*passes)[k] == code;
    search(cities, passes, allowed, k + 1, count + 1, agreeing + agrees, best);
    c.posx = c.posy = -1;
  }
  if (may(0)) search(cities, passes, allowed, k + 1, count, agreeing, best);
}

// The best placement of the cities of `m` (whose labels are all unplaced),
// by count and then, when `passes` is given, by agreement with it; when
// `allowed` is given, confined to those choices.
inline best_placement exhaustive(const map& m, const std::vector<int>* passes,
                                 const choices* allowed = nullptr) {
  std::vector<city> cities = m.fred;
  best_placement best;
  search(cities, passes, allowed, 0, 0, 0, &best);
  if (passes == nullptr) best.agreeing = -1;
  return best;
}

// A valid placement of the cities of `m`, whose labels are all unplaced:
// the cities in `order`, each at the first position free so far of the
// cycle from code first[i] + 1 (first[i] 0-3), or left out where first[i]
// is negative. The code (1-4, 0 for none) of each city.
inline std::vector<int> placement_in_order(map m, const std::vector<int>& order,
                                           const std::vector<int>& first) {
  std::vector<int> codes(static_cast<std::size_t>(m.num), 0);
  for (int i : order) {
    const int from = first[static_cast<std::size_t>(i)];
    for (int k = 0; from >= 0 && k < 4; ++k) {
      const int code = (from + k) % 4 + 1;
      const rect r = position_rect(m.fred[static_cast<std::size_t>(i)], code);
      if (m.used(i, r.x1, r.y1, r.x2, r.y2) == 0) {
        m.put(i, code);
        codes[static_cast<std::size_t>(i)] = code;
        break;
      }
    }
  }
  return codes;
}
