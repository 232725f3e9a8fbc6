#include "city.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(City, SetFillsTheRecord) {
  city c;
  c.position = 3;
  c.set("Mill", 7, 100, 200, 8, 12);
  EXPECT_EQ(100, c.x);
  EXPECT_EQ(200, c.y);
  EXPECT_EQ(40, c.divx);
  EXPECT_EQ(12, c.divy);
  EXPECT_EQ(-1, c.posx);
  EXPECT_EQ(-1, c.posy);
  EXPECT_EQ(7, c.pos);
  EXPECT_EQ(300 + 1000 * 96 + 1000000 * 480, c.order);
  EXPECT_EQ(3, c.position);  // left for the placement to set
  EXPECT_FALSE(c.placed());
}

TEST(City, LabelWidth) {
  const struct {
    std::size_t length;
    int16_t size;
    int want;
  } cases[] = {
      {1, 8, 16},                      // one character more than the name
      {0, 8, 8},           {4, 0, 0},  // an empty label
      {4094, 8, 32760},                // fits 16 bits
      {4095, 8, widest},               // 32768: kept at a width no map holds
      {8196, 8, widest},               // would wrap to 40
      {100000, 1, widest}, {100000, 0, 0},
  };
  for (const auto& c : cases) {
    city r;
    r.set(std::string(c.length, 'a'), 0, 500, 500, c.size, 12);
    EXPECT_EQ(c.want, r.divx) << c.length << " x " << c.size;
  }
}

TEST(City, PriorityKeyGrowsWithLabelArea) {
  // 180 by 12 leaves the 32-bit range of the key; it must still sort after
  // 40 by 12 and after smaller keys of any kind.
  city small, large, largest;
  small.set("Mill", 0, 999, 999, 8, 12);
  large.set(std::string(14, 'a'), 1, 0, 0, 12, 12);
  largest.set(std::string(100000, 'a'), 2, -32768, -32768, 32767, 32767);
  EXPECT_EQ(180, large.divx);
  EXPECT_LT(small.order, large.order);
  EXPECT_EQ(0 + 1000LL * 144 + 1000000LL * 2160, large.order);
  EXPECT_LT(large.order, largest.order);
}

}  // namespace
