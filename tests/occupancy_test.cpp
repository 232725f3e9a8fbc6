#include "occupancy.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "exhaustive_placement.h"
#include "map.h"

namespace {

// Random crowded maps, crowds at one point among them, with labels placed
// at random where the rules allow: under hide-unlabelled a position is
// free exactly when the rules themselves, checked city by city, allow it.
TEST(Occupancy, HiddenCitiesModelKeepsTheRules) {
  const unsigned seed = 21;
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  for (int round = 0; round < 60; ++round) {
    const int n = 5 + round * 3;
    const unsigned side = round % 4 == 0 ? 3 : 40 + 5 * static_cast<unsigned>(round);
    std::string text = std::to_string(n) + "\n";
    for (int i = 0; i < n; ++i) {
      // Points a little off the map too, and labels from flat to wide.
      text += std::to_string(static_cast<int>(rng() % (side + 20)) - 10) + " " +
              std::to_string(static_cast<int>(rng() % (side + 20)) - 10) + " " +
              std::to_string(rng() % 7) + " " + std::to_string(rng() % 9) + " " +
              std::string(1 + rng() % 5, 'n') + "\n";
    }
    map m("maps", text);
    ASSERT_TRUE(m.ok()) << m.error();
    occupancy board(m, true);
    for (int i = 0; i < m.num; ++i) {
      const int code = 1 + static_cast<int>(rng() % 4);
      const rect r = position_rect(m.fred[static_cast<std::size_t>(i)], code);
      if (rng() % 4 != 0 && board.test(i, r) == free_position) {
        m.put(i, code);
        board.add(i);
      }
    }
    for (int i = 0; i < m.num; ++i) {
      for (int code = 1; code <= 4; ++code) {
        const city& c = m.fred[static_cast<std::size_t>(i)];
        if (c.placed()) continue;
        const rect r = position_rect(c, code);
        EXPECT_EQ(keeps_rules(m.fred, static_cast<std::size_t>(i), r, true),
                  board.test(i, r) == free_position)
            << "city " << i + 1 << " code " << code << " in\n"
            << text;
      }
    }
  }
}

// Under hide-unlabelled only labelled cities' points block labels, and a
// city whose point is under a label cannot take one.
TEST(Occupancy, HiddenCitiesBlockNothingAndCannotComeBackUnderALabel) {
  // Ab's label at code 4 (below right, from 101 101) covers Cd's point.
  const std::string text = "3\n100 100 2 2 Ab\n102 102 2 2 Cd\n300 300 2 2 Ef\n";
  const struct {
    bool hide;
    std::vector<int> placed;  // city, code pairs put on the map first
    int city, code;
    int expected, by;
  } cases[] = {
      {false, {}, 0, 4, covers_point, 1},       {true, {}, 0, 4, free_position, -1},
      {true, {1, 1}, 0, 4, covers_point, 1},    {true, {0, 4}, 1, 1, covers_point, 0},
      {true, {0, 4}, 1, 4, point_covered, 0},   {true, {0, 4}, 2, 1, free_position, -1},
      {true, {}, 0, 1, free_position, -1},      {true, {0, 3}, 1, 2, free_position, -1},
      {false, {0, 3}, 1, 2, free_position, -1},
  };
  for (const auto& c : cases) {
    map m("maps", text);
    ASSERT_TRUE(m.ok());
    for (std::size_t k = 0; k < c.placed.size(); k += 2) m.put(c.placed[k], c.placed[k + 1]);
    const occupancy board(m, c.hide);
    int by = 0;
    const rect r = position_rect(m.fred[static_cast<std::size_t>(c.city)], c.code);
    EXPECT_EQ(c.expected, board.test(c.city, r, &by)) << c.city << " " << c.code << " " << c.hide;
    EXPECT_EQ(c.by, by) << c.city << " " << c.code;
  }
}

}  // namespace
