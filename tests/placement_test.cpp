#include <gtest/gtest.h>

#include <string>

#include "map.h"

namespace {

// The maps.out text a whole run makes of `text`.
std::string place(const std::string& text) {
  map m("maps", text);
  EXPECT_TRUE(m.ok()) << m.error();
  m.count = 0;
  for (int k = 0; k < passes; ++k) m.run();
  return m.result();
}

// A name that makes a label `n` characters wide.
std::string wide(std::size_t n) { return std::string(n - 1, 'w'); }

TEST(Placement, WholeRuns) {
  const struct {
    std::string text;
    std::string want;
  } cases[] = {
      // First fit at code 1; the later passes do nothing.
      {"1\n500 500 8 12 Mill", "460 488\r\n"},
      // Codes 1 and 2 leave the map on the left, so code 3 is taken.
      {"1\n20 500 8 12 Mill", "21 488\r\n"},
      // A city at the top left corner can only use code 4.
      {"1\n0 0 8 12 Mill", "1 1\r\n"},
      // Cities at one point block each other only by their labels.
      {"2\n500 500 8 12 Mill\n500 500 8 12 Ford", "460 488\r\n460 501\r\n"},
      // The second label fits only after the first has moved on in pass 2.
      {"2\n50 20 8 12 Hull\n5 5 8 12 Ford", "10 21\r\n6 6\r\n"},
      // In the other order both fit in pass 1, at the same corners.
      {"2\n5 5 8 12 Ford\n50 20 8 12 Hull", "6 6\r\n10 21\r\n"},
      // One label that never fits keeps every pass moving the others:
      // codes 2, 3, 4 and back to 1.
      {"2\n500 500 8 12 Mill\n0 0 8 12 " + wide(130), "460 488\r\n-1 -1\r\n"},
      // The pass that places the last label still moves those after it;
      // the next pass finds all placed and stops.
      {"3\n50 20 8 12 Hull\n5 5 8 12 Ford\n500 500 8 12 Mill", "10 21\r\n6 6\r\n460 501\r\n"},
      // A point on the low edges of a position is inside it, one on the high
      // edges is not.
      {"2\n500 500 8 12 Mill\n460 488 1 1 A", "460 501\r\n458 487\r\n"},
      {"2\n500 500 8 12 Mill\n500 488 1 1 A", "460 488\r\n498 487\r\n"},
      // Width 0 labels are placed like any other; being empty, they never
      // overlap.
      {"2\n500 500 0 12 A\n500 500 0 12 B", "500 488\r\n500 488\r\n"},
      // Far outside the map: 16-bit wrap-around must not bring a label in.
      {"2\n-32758 500 8 12 Mill\n500 -32758 8 12 Ford", "-1 -1\r\n-1 -1\r\n"},
      {"1\n32767 32767 8 12 Mill", "-1 -1\r\n"},
      // Widths beyond 16 bits never fit, even those that would wrap to 40.
      {"2\n500 500 8 12 " + wide(5000) + "\n500 500 8 12 " + wide(8197), "-1 -1\r\n-1 -1\r\n"},
      {"0", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.want, place(c.text)) << c.text.substr(0, 80);
  }
}

TEST(Placement, LabelMayEndAt999) {
  // Codes 1 and 2 leave the map; code 3 reaches x2 = 999 or 1000.
  EXPECT_EQ("11 488\r\n", place("1\n10 500 4 12 " + wide(247)));  // divx 988
  EXPECT_EQ("-1 -1\r\n", place("1\n10 500 1 12 " + wide(989)));
  EXPECT_EQ("500 11\r\n", place("1\n500 10 0 988 A"));
  EXPECT_EQ("-1 -1\r\n", place("1\n500 10 0 989 A"));
}

TEST(Placement, UsedCodesAndFirstConflict) {
  // City 0 is placed with its label at [100, 140) x [100, 112); cities 1
  // and 2 are points only; city 3 shares city 2's point.
  map m("maps", "4\n140 112 8 12 Mill\n300 300 1 1 A\n500 500 1 1 B\n500 500 1 1 C\n");
  ASSERT_TRUE(m.ok());
  m.count = 0;
  m.insert(0);
  ASSERT_EQ(100, m.fred[0].posx);
  ASSERT_EQ(100, m.fred[0].posy);

  const struct {
    int which, x1, y1, x2, y2;
    int want, by;
  } cases[] = {
      {-1, 0, 0, 999, 999, 3, 0},  // the first city in array order decides
      {-1, 0, 0, 10, 10, 0, -1},       {-1, -1, 0, 10, 10, 1, -1},  // off the map on each side
      {-1, 0, -1, 10, 10, 1, -1},      {-1, 0, 0, 1000, 10, 1, -1},
      {-1, 0, 0, 10, 1000, 1, -1},     {-1, 990, 990, 999, 999, 0, -1},
      {-1, -70000, 0, 10, 10, 1, -1},   // no 16-bit wrap-around
      {1, 300, 300, 301, 301, 0, -1},   // the city's own point is ignored
      {-1, 300, 300, 301, 301, 3, 1},   // a point on the low edges is inside
      {-1, 290, 290, 300, 310, 0, -1},  // one on a high edge is not
      {-1, 290, 290, 310, 300, 0, -1}, {-1, 139, 111, 140, 112, 2, 0},  // the label's last unit
      {-1, 140, 100, 150, 112, 0, -1},                                  // labels are half-open too
      {-1, 100, 112, 140, 150, 0, -1}, {-1, 50, 50, 101, 101, 2, 0},
      {0, 139, 111, 150, 150, 0, -1},  // the city's own label is ignored
      {2, 400, 400, 600, 600, 3, 3},   // the other city at the same point
      {-1, 130, 105, 141, 113, 3, 0},  // the point of a city before its label
  };
  for (const auto& c : cases) {
    int by = 99;
    EXPECT_EQ(c.want, m.used(c.which, c.x1, c.y1, c.x2, c.y2, &by))
        << c.which << ": " << c.x1 << " " << c.y1 << " " << c.x2 << " " << c.y2;
    EXPECT_EQ(c.by, by) << c.which << ": " << c.x1 << " " << c.y1 << " " << c.x2 << " " << c.y2;
  }
}

TEST(Placement, InsertAndMove) {
  map m("maps", "2\n500 500 8 12 Mill\n0 0 8 12 " + wide(130));
  ASSERT_TRUE(m.ok());
  m.count = 0;
  m.insert(1);  // fits nowhere: nothing changes
  EXPECT_EQ(0, m.count);
  EXPECT_FALSE(m.fred[1].placed());
  m.move(1);  // not placed: nothing to move
  EXPECT_FALSE(m.fred[1].placed());

  m.insert(0);
  EXPECT_EQ(1, m.count);
  EXPECT_EQ(1, m.fred[0].position);
  const int corners[][3] = {{2, 460, 501}, {3, 501, 488}, {4, 501, 501}, {1, 460, 488}};
  for (const auto& want : corners) {
    m.move(0);
    EXPECT_EQ(want[0], m.fred[0].position);
    EXPECT_EQ(want[1], m.fred[0].posx);
    EXPECT_EQ(want[2], m.fred[0].posy);
  }
  EXPECT_EQ(1, m.count);

  // A label boxed in at every other position stays where it is.
  map boxed("maps", "4\n500 500 8 12 Mill\n480 505 1 1 A\n520 490 1 1 B\n520 505 1 1 C\n");
  ASSERT_TRUE(boxed.ok());
  boxed.count = 0;
  boxed.insert(0);
  ASSERT_EQ(1, boxed.fred[0].position);
  boxed.move(0);
  EXPECT_EQ(1, boxed.fred[0].position);
  EXPECT_EQ(460, boxed.fred[0].posx);
}

}  // namespace
