// The indexed occupancy test against the plain scan of linear_placement.h.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "linear_placement.h"
#include "map.h"

namespace {

// The text of a random "maps.dat" of one of several kinds, chosen by seed:
// sparse or crowded maps, cities on the map's edges and far outside it,
// labels of width or height 0 (unless `flat` is false), labels too wide for
// any map, and cities sharing a point. Seed 7 gives over a thousand
// cities, most of whose labels share one height of more than 4.
std::string random_map(unsigned seed, bool flat = true) {
  std::mt19937 rng(seed);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const int kind = static_cast<int>(seed % 4);
  const bool tall = seed == 7;
  const int n = tall ? pick(1300, 1400) : kind == 1 ? pick(80, 400) : pick(0, 250);
  const int tall_h = tall ? pick(5, 40) : 0;
  // Crowded maps keep their cities in a small window.
  const int lo = kind == 1 ? pick(0, 800) : 0, span = kind == 1 ? pick(40, 200) : 999;
  std::vector<std::pair<int, int>> points;
  std::string text = std::to_string(n) + "\n";
  for (int i = 0; i < n; ++i) {
    int x = lo + pick(0, span), y = lo + pick(0, span);
    const int roll = pick(0, 99);
    if (kind == 2 && roll < 40) {
      // On or next to an edge of the map, or far outside it.
      const int edges[] = {-32768, -40, -1, 0, 1, 997, 998, 999, 1000, 1040, 32767};
      (pick(0, 1) == 0 ? x : y) = edges[pick(0, 10)];
    } else if (kind == 3 && roll < 50 && !points.empty()) {
      std::tie(x, y) =
          points[static_cast<std::size_t>(pick(0, static_cast<int>(points.size()) - 1))];
    }
    points.emplace_back(x, y);
    int w = pick(0, 12), h = pick(0, 16);
    if (roll % 17 == 0) w = 0;
    if (roll % 19 == 0) h = 0;
    if (!flat) {
      w = std::max(w, 1);
      h = std::max(h, 1);
    }
    if (tall && roll < 95) {
      h = tall_h;
      w = pick(1, 12);
    }
    if (roll % 23 == 0) w = widest;
    if (roll % 29 == 0) h = pick(100, 1200);
    text += std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(w) + " " +
            std::to_string(h) + " " + std::string(static_cast<std::size_t>(pick(1, 6)), 'n') + "\n";
  }
  return text;
}

// The text of a random "maps.dat" of 70 to 300 cities, enough for the
// index's bitmap, whose labels all have an area, so that the bitmap answers
// throughout: most at most 4 high and their widths around those up to
// which a label's four positions are tested at once (28 and 64 units), with
// points in a crowded patch and where a position starts or ends at an edge
// of the map or just misses it.
std::string small_label_map(unsigned seed) {
  std::mt19937 rng(seed);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const int n = pick(70, 300);
  const int lo = pick(0, 850), span = pick(20, 150);
  std::string text = std::to_string(n) + "\n";
  for (int i = 0; i < n; ++i) {
    // The label is (name length + 1) * character width wide.
    const int size = pick(1, 10), length = pick(1, 6), h = pick(1, 5), w = size * (length + 1);
    int x = pick(0, 999), y = pick(0, 999);
    const int roll = pick(0, 9);
    if (roll < 3) {
      x = lo + pick(0, span);
      y = lo + pick(0, span);
    } else if (roll < 7) {
      const int xs[] = {0, 1, w - 1, w, w + 1, 997 - w, 998 - w, 999 - w, 997, 998, 999, 1000};
      const int ys[] = {0, 1, h - 1, h, h + 1, 997 - h, 998 - h, 999 - h, 997, 998, 999, 1000};
      if (roll != 3) x = xs[pick(0, 11)];
      if (roll != 4) y = ys[pick(0, 11)];
    }
    text += std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(size) + " " +
            std::to_string(h) + " " + std::string(static_cast<std::size_t>(length), 'n') + "\n";
  }
  return text;
}

// The shapes of hostile_map(), small versions of the maps that once made
// the index scan its cells: labels of height 0, of width 0 and of both,
// all cities at one point, a row of cities, labels crossing each other's
// lines, flat labels among ordinary ones, labels wider than the map, and
// points off it.
enum class shape { point, cross, mixed_rows, row, spread, wide_and_off };
constexpr shape shapes[] = {shape::point, shape::cross,  shape::mixed_rows,
                            shape::row,   shape::spread, shape::wide_and_off};

// The text of a "maps.dat" of 64 to 300 cities, enough for the bitmaps, of
// one shape, its sizes and places chosen by seed.
std::string hostile_map(shape s, unsigned seed) {
  std::mt19937 rng(seed);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const int n = pick(64, 300);
  const int cx = pick(0, 999), cy = pick(0, 999);
  // A character size of 0 to 3, often 0, and the name's length.
  auto size = [&] { return pick(0, 2) == 0 ? 0 : pick(1, 3); };
  std::string text = std::to_string(n) + "\n";
  for (int i = 0; i < n; ++i) {
    int x = cx, y = cy, w = size(), h = size(), length = pick(1, 4);
    switch (s) {
      case shape::point:
        // A third at one point, the others around it, labels of every kind
        // of size.
        if (pick(0, 2) != 0) {
          x += pick(-4, 4);
          y += pick(-4, 4);
        }
        break;
      case shape::cross:
        // Tall labels of width 0 on a row, wide ones of height 0 on a
        // column, crossing each other's lines; a few ordinary ones.
        if (i % 2 == 0) {
          x += pick(-20, 20);
          w = pick(0, 5) == 0 ? 1 : 0;
          h = pick(2, 40);
        } else {
          y += pick(-20, 20);
          w = pick(1, 8);
          h = pick(0, 5) == 0 ? 2 : 0;
        }
        break;
      case shape::mixed_rows:
        // Ordinary labels on one row, flat ones on the rows next to it.
        y += i % 2 == 0 ? 0 : pick(-6, 6);
        x = pick(std::max(cx - 60, 0), cx + 60);
        if (i % 2 == 0) {
          w = pick(1, 4);
          h = pick(1, 8);
        } else {
          (pick(0, 1) == 0 ? w : h) = 0;
        }
        break;
      case shape::row:
        x = cx / 2 + i % 50;
        break;
      case shape::spread:
        x = pick(0, 999);
        y = pick(0, 999);
        break;
      case shape::wide_and_off:
        x += pick(-30, 30);
        y += pick(-30, 30);
        if (pick(0, 3) == 0)
          (pick(0, 1) == 0 ? x : y) = pick(0, 1) == 0 ? -pick(1, 50) : 999 + pick(1, 50);
        if (pick(0, 4) == 0) w = pick(200, 500);
        if (pick(0, 4) == 0) h = pick(200, 1100);
        break;
    }
    text += std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(w) + " " +
            std::to_string(h) + " " + std::string(static_cast<std::size_t>(length), 'n') + "\n";
  }
  return text;
}

// Checks the occupancy test of `m` against the scan for the four positions
// of city i and for a few arbitrary rectangles, some inverted or empty, for
// arbitrary cities. Returns false after the first difference.
bool same_answers(const map& m, int i, std::mt19937& rng) {
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  auto same = [&](int which, int x1, int y1, int x2, int y2) {
    int by = -2, want_by = -2;
    const int16_t got = m.used(which, x1, y1, x2, y2, &by);
    const int16_t want = linear_used(m.fred, which, x1, y1, x2, y2, &want_by);
    EXPECT_EQ(want, got) << "used(" << which << ", " << x1 << ", " << y1 << ", " << x2 << ", " << y2
                         << ")";
    EXPECT_EQ(want_by, by) << "used(" << which << ", " << x1 << ", " << y1 << ", " << x2 << ", "
                           << y2 << ")";
    return want == got && want_by == by;
  };
  for (int code = 1; code <= 4; ++code) {
    const rect r = position_rect(m.fred[static_cast<std::size_t>(i)], code);
    if (!same(i, r.x1, r.y1, r.x2, r.y2)) return false;
  }
  for (int k = 0; k < 2; ++k) {
    const int x1 = pick(-2, 1000), y1 = pick(-2, 1000);
    const int x2 = x1 + pick(-30, 300), y2 = y1 + pick(-30, 300);
    if (!same(pick(-1, m.num), x1, y1, x2, y2)) return false;
  }
  // Rectangles near the city, where labels stand, of width 0, of height 0,
  // of both (which the index answers with layers of their own) and of
  // neither.
  const city& c = m.fred[static_cast<std::size_t>(i)];
  for (int k = 0; k < 4; ++k) {
    const int x1 = c.x + pick(-12, 12), y1 = c.y + pick(-12, 12);
    const int x2 = k == 0 || k == 2 ? x1 : x1 + pick(1, 40);
    const int y2 = k == 1 || k == 2 ? y1 : y1 + pick(1, 40);
    if (!same(pick(0, 1) == 0 ? i : pick(-1, m.num), x1, y1, x2, y2)) return false;
  }
  return true;
}

// One pass of map::run on m, a step at a time, checking same_answers()
// before each step and that the step takes the label where the scan's
// step from the same records would; false after the first difference.
bool checked_pass(map& m, std::mt19937& rng) {
  if (m.count == m.num) return true;
  for (int i = 0; i < m.num; ++i) {
    if (!same_answers(m, i, rng)) return false;
    const auto at = static_cast<std::size_t>(i);
    const int want = linear_choice(m.fred, at);
    if (m.fred[at].placed())
      m.move(i);
    else
      m.insert(i);
    const int got = m.fred[at].placed() ? m.fred[at].position : 0;
    EXPECT_EQ(want, got) << "city " << i;
    if (want != got) return false;
  }
  return true;
}

// The corners of `cities` as map::result() writes them.
std::string corners_of(const std::vector<city>& cities) {
  std::string corners;
  for (const city& c : cities)
    corners += std::to_string(c.posx) + " " + std::to_string(c.posy) + "\r\n";
  return corners;
}

// The result of the program's passes on `text`.
std::string placed_by_run(const std::string& text) {
  map m("input", text);
  m.count = 0;
  for (int k = 0; k < passes; ++k) m.run();
  return m.result();
}

// Every occupancy test of a whole run on many random maps gives the scan's
// answer, code and city alike, and the run ends with the scan's corners.
// Some runs sort the cities first and restore their order halfway, which
// renumbers every city.
TEST(GridTest, AnswersAsTheScanThroughWholeRuns) {
  for (unsigned seed = 1; seed <= 400; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const std::string text = random_map(seed);
    map m("input", text);
    ASSERT_TRUE(m.ok()) << m.error();
    const bool reorder = seed % 5 == 0;
    if (reorder) m.sort();
    std::vector<city> want = m.fred;
    int placed = 0;
    std::mt19937 rng(seed);

    m.count = 0;
    bool same = true;
    for (int pass = 0; pass < passes && same; ++pass) {
      if (reorder && pass == 2) {
        m.sortorder();
        std::sort(want.begin(), want.end(),
                  [](const city& a, const city& b) { return a.pos < b.pos; });
      }
      linear_pass(want, placed);
      same = checked_pass(m, rng);
    }
    if (!same) return;
    const std::string corners = corners_of(want);
    ASSERT_EQ(corners, m.result());
    ASSERT_EQ(placed, m.count);

    if (!reorder) {
      ASSERT_EQ(corners, placed_by_run(text));
    }
  }
}

// A whole run of `text` follows the scan step by step and ends with its
// corners, the program's passes too, which never ask used() and so never
// make the index's label cells.
void places_as_the_scan(const std::string& text, unsigned seed) {
  map m("input", text);
  ASSERT_TRUE(m.ok()) << m.error();
  std::vector<city> want = m.fred;
  int placed = 0;
  std::mt19937 rng(seed);
  m.count = 0;
  for (int pass = 0; pass < passes; ++pass) {
    linear_pass(want, placed);
    if (!checked_pass(m, rng)) return;
  }
  const std::string corners = corners_of(want);
  ASSERT_EQ(corners, m.result());
  ASSERT_EQ(placed, m.count);
  ASSERT_EQ(corners, placed_by_run(text));
}

// Maps whose labels all have an area, most of them moved with their four
// positions tested at once.
TEST(GridTest, SmallLabelsPlaceAsTheScan) {
  for (unsigned seed = 1; seed <= 100; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    places_as_the_scan(small_label_map(seed), seed);
    if (HasFailure()) return;
  }
}

TEST(GridTest, HostileShapesPlaceAsTheScan) {
  for (const shape s : shapes) {
    for (unsigned seed = 1; seed <= 25; ++seed) {
      SCOPED_TRACE("shape " + std::to_string(static_cast<int>(s)) + ", seed " +
                   std::to_string(seed));
      places_as_the_scan(hostile_map(s, seed), seed);
      if (HasFailure()) return;
    }
  }
}

// Every small rectangle around one placed label, of each kind of size, gets
// the scan's answer from the bitmaps and layers and from the cells: the
// edges where a label of width or height 0 starts to block.
TEST(GridTest, RectanglesAroundOneLabelOfEachSize) {
  const struct { int w, h; } sizes[] = {{3, 4}, {3, 0}, {0, 4}, {0, 0}, {1, 1}, {3, 1}, {1, 4}};
  for (const auto& size : sizes) {
    SCOPED_TRACE("label " + std::to_string(size.w) + " by " + std::to_string(size.h));
    // Enough cities for the bitmap, far away on the top row; city 0, whose
    // positions hold no point, asks; city 1's label stands at 500 500.
    std::vector<city> cities(70);
    for (std::size_t k = 0; k < cities.size(); ++k)
      cities[k].set("a", static_cast<int16_t>(k), static_cast<int16_t>(10 * k), 0, 1, 1);
    cities[0].set("a", 0, 300, 300, 1, 1);
    city& c = cities[1];
    c.x = static_cast<int16_t>(500 + size.w);
    c.y = static_cast<int16_t>(500 + size.h);
    c.divx = static_cast<int16_t>(size.w);
    c.divy = static_cast<int16_t>(size.h);
    c.posx = c.posy = 500;
    c.position = 1;
    grid g;
    g.build(cities);
    // position_free() leaves points to build(), which finds them for the
    // city's own positions: it answers for the label alone.
    std::vector<city> label_only = cities;
    label_only[1].x = label_only[1].y = -100;
    for (int x1 = 497; x1 <= 504; ++x1) {
      for (int x2 = x1; x2 <= 505; ++x2) {
        for (int y1 = 497; y1 <= 505; ++y1) {
          for (int y2 = y1; y2 <= 506; ++y2) {
            int by = -2, want_by = -2;
            const int16_t want = linear_used(cities, 0, x1, y1, x2, y2, &want_by);
            ASSERT_EQ(want, g.conflict(0, x1, y1, x2, y2, &by))
                << x1 << " " << y1 << " " << x2 << " " << y2;
            ASSERT_EQ(want_by, by) << x1 << " " << y1 << " " << x2 << " " << y2;
            ASSERT_EQ(linear_used(label_only, 0, x1, y1, x2, y2) == 0,
                      g.position_free(0, 1, x1, y1, x2, y2))
                << x1 << " " << y1 << " " << x2 << " " << y2;
          }
        }
      }
    }
  }
}

// A city's own label is left out of the test of a position it overlaps,
// also while flat labels are placed, when the bitmap alone does not answer.
TEST(GridTest, OwnLabelIsLeftOutBesideFlatLabels) {
  // Enough cities for the bitmap, far from city 0 at 500 500 and city 1
  // at 600 600.
  std::vector<city> cities(70);
  for (std::size_t k = 0; k < cities.size(); ++k) {
    cities[k].set("ab", static_cast<int16_t>(k), static_cast<int16_t>(k), 5, 1, 1);
  }
  cities[0].set("Mill", 0, 500, 500, 8, 12);
  cities[1].set("A", 1, 600, 600, 0, 5);
  for (const bool flat : {false, true}) {
    SCOPED_TRACE(flat ? "beside a flat label" : "alone");
    grid g;
    g.build(cities);
    city own = cities[0];
    const rect r = position_rect(own, 1);
    put_at(own, 1);
    g.add_label(0, own);
    if (flat) {
      city c = cities[1];
      put_at(c, 2);
      g.add_label(1, c);
    }
    EXPECT_TRUE(g.position_free(0, 1, r.x1, r.y1, r.x2, r.y2));
    // Another city's test sees the label, and city 0's sees it again after.
    EXPECT_FALSE(g.position_free(2, 4, r.x1, r.y1, r.x2, r.y2));
    EXPECT_TRUE(g.position_free(0, 1, r.x1, r.y1, r.x2, r.y2));
  }
}

// Points and sizes changed from outside leave the index answering for the
// records as they were until sortorder(); placing from there must still
// keep to the bitmap (as the sanitizers check) and count the placed labels.
TEST(GridTest, PassesAfterRecordsChangedFromOutside) {
  for (unsigned seed = 1; seed <= 60; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    map m("input", small_label_map(seed));
    ASSERT_TRUE(m.ok()) << m.error();
    std::mt19937 rng(seed);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    m.count = 0;
    m.run();
    for (city& c : m.fred) {
      c.x = static_cast<int16_t>(c.x + pick(-70, 70));
      c.y = static_cast<int16_t>(c.y + pick(-6, 6));
      if (pick(0, 3) == 0) c.divx = static_cast<int16_t>(pick(1, 70));
      if (pick(0, 3) == 0) c.divy = static_cast<int16_t>(pick(1, 5));
    }
    for (int k = 1; k < passes; ++k) m.run();
    const auto placed =
        std::count_if(m.fred.begin(), m.fred.end(), [](const city& c) { return c.placed(); });
    ASSERT_EQ(placed, m.count);
  }
}

// Records put together from outside may hold labels that overlap, which
// placement never makes. Placing from there still follows the scan step by
// step.
TEST(GridTest, OverlappingRecordsPlaceAsTheScan) {
  for (unsigned seed = 1; seed <= 60; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    // Crowded maps, most of them large enough for the bitmaps, whose labels
    // all have an area.
    map m("input", random_map(4 * seed + 1, false));
    ASSERT_TRUE(m.ok()) << m.error();
    m.count = 0;
    m.run();
    // Every third placed label moves onto a position that overlaps another.
    int moved = 0;
    for (int i = 0; i < m.num; ++i) {
      city& c = m.fred[static_cast<std::size_t>(i)];
      if (!c.placed() || i % 3 != 0) continue;
      for (int code = 1; code <= 4; ++code) {
        const rect r = position_rect(c, code);
        if (linear_used(m.fred, i, r.x1, r.y1, r.x2, r.y2) != 2) continue;
        put_at(c, code);
        ++moved;
        break;
      }
    }
    m.sortorder();
    std::vector<city> want = m.fred;
    int placed = m.count;
    std::mt19937 rng(seed);
    for (int pass = 1; pass < passes; ++pass) {
      linear_pass(want, placed);
      if (!checked_pass(m, rng)) return;
    }
    for (std::size_t i = 0; i < want.size(); ++i) {
      ASSERT_EQ(want[i].posx, m.fred[i].posx) << "city " << i << ", " << moved << " moved";
      ASSERT_EQ(want[i].posy, m.fred[i].posy) << "city " << i << ", " << moved << " moved";
    }
  }
}

}  // namespace
