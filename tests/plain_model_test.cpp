// The benchmark's plain model: its variables and conflicting pairs under
// both models against the occupancy tests themselves, and the matrix it
// writes for the solver.
#include "plain_model.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "map.h"
#include "occupancy.h"

namespace {

// A map of 2 to 9 cities near a random place, often at an edge of the map,
// with characters from 0 by 0 to 3 by 20 and names of 1 to 8 letters, so
// that labels span several of the model's buckets; one city in four shares
// the point of the city before it.
std::string crowded_map(std::mt19937& rng) {
  const auto upto = [&](int most) {
    return static_cast<int>(rng() % static_cast<unsigned>(most + 1));
  };
  const int n = 2 + upto(7), side = 10 + upto(50);
  const int x0 = upto(2) == 0 ? 0 : upto(999 - side),
            y0 = upto(2) == 0 ? 999 - side : upto(999 - side);
  std::string text = std::to_string(n) + "\n";
  int x = x0, y = y0;
  for (int i = 0; i < n; ++i) {
    if (upto(3) != 0) x = x0 + upto(side), y = y0 + upto(side);
    text += std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(upto(3)) + " " +
            std::to_string(upto(20)) + " " +
            std::string(static_cast<std::size_t>(1 + upto(7)), 'a') + "\n";
  }
  return text;
}

// Whether the occupancy test refuses rectangle r for city `which` with the
// label of city `placed` alone at `code`: under the plain model map::used()
// itself (a point covered is refused with no label placed, so only an
// overlap counts), under hide-unlabelled the core's occupancy test.
bool refused_beside(const std::string& text, bool hide_unlabelled, int placed, int code, int which,
                    const rect& r) {
  map beside("input", text);
  beside.put(placed, code);
  if (!hide_unlabelled) return beside.used(which, r.x1, r.y1, r.x2, r.y2) != 0;
  return occupancy(beside, true).test(which, r) != free_position;
}

TEST(PlainModel, HoldsWhatTheOccupancyTestAllowsUnderBothModels) {
  for (const bool hide : {false, true}) {
    SCOPED_TRACE(hide ? "hide unlabelled" : "plain");
    std::mt19937 rng(14);
    std::size_t pairs_seen = 0, covering_pairs = 0;
    for (int round = 0; round < 300; ++round) {
      const std::string text = crowded_map(rng);
      const map m("input", text);
      ASSERT_TRUE(m.ok()) << m.error();
      std::vector<std::int64_t> weight;
      for (std::size_t i = 0; i < m.fred.size(); ++i) weight.push_back(rng() % 1000000001);
      const plain_model model = build_plain_model(m, weight, hide);
      ASSERT_EQ(model.hide_unlabelled, hide);

      const occupancy nothing_placed(m, hide);
      std::vector<std::pair<int, int>> usable;
      for (int i = 0; i < static_cast<int>(m.fred.size()); ++i)
        for (int code = 1; code <= 4; ++code) {
          const rect r = position_rect(m.fred[static_cast<std::size_t>(i)], code);
          const bool free = hide ? nothing_placed.test(i, r) == free_position
                                 : m.used(i, r.x1, r.y1, r.x2, r.y2) == 0;
          if (free) usable.emplace_back(i, code);
        }
      std::vector<std::pair<int, int>> variables;
      for (const auto& v : model.variables) {
        variables.emplace_back(v.city, v.code);
        ASSERT_EQ(v.weight, weight[static_cast<std::size_t>(v.city)]);
      }
      ASSERT_EQ(usable, variables) << text;

      // A pair conflicts when the occupancy test refuses the one beside the
      // other's label, placed alone.
      std::vector<std::pair<int, int>> conflicting;
      for (std::size_t a = 0; a < model.variables.size(); ++a) {
        const plain_model::variable& u = model.variables[a];
        for (std::size_t b = a + 1; b < model.variables.size(); ++b) {
          const plain_model::variable& v = model.variables[b];
          if (v.city == u.city || !refused_beside(text, hide, u.city, u.code, v.city, v.r))
            continue;
          conflicting.emplace_back(static_cast<int>(a), static_cast<int>(b));
          if (!overlap(u.r, v.r)) ++covering_pairs;
        }
      }
      ASSERT_EQ(conflicting, model.pairs) << text;
      pairs_seen += conflicting.size();
    }
    EXPECT_GT(pairs_seen, 1000u);
    // Under hide-unlabelled some pairs conflict only by a point covered.
    if (hide) {
      EXPECT_GT(covering_pairs, 100u);
    }
  }
}

// The matrix read back as the solver's script reads it.
std::vector<uint32_t> words(const std::string& bytes) {
  std::vector<uint32_t> w(bytes.size() / 4);
  for (std::size_t k = 0; k < w.size(); ++k)
    for (int b = 3; b >= 0; --b)
      w[k] = w[k] << 8 | static_cast<unsigned char>(bytes[4 * k + static_cast<std::size_t>(b)]);
  return w;
}

TEST(PlainModel, MatrixHoldsACityRowPerCityOfTwoPositionsThenThePairsThenTheWeights) {
  std::mt19937 rng(41);
  for (int round = 0; round < 100; ++round) {
    const std::string text = crowded_map(rng);
    const map m("input", text);
    std::vector<std::int64_t> weight;
    for (std::size_t i = 0; i < m.fred.size(); ++i) weight.push_back(rng() % 1000000001);
    const plain_model model = build_plain_model(m, weight, round % 2 == 1);
    std::vector<std::vector<uint32_t>> want;
    for (int i = 0; i < static_cast<int>(m.fred.size()); ++i) {
      std::vector<uint32_t> row;
      for (std::size_t v = 0; v < model.variables.size(); ++v)
        if (model.variables[v].city == i) row.push_back(static_cast<uint32_t>(v));
      if (row.size() >= 2) want.push_back(row);
    }
    for (const auto& [a, b] : model.pairs)
      want.push_back({static_cast<uint32_t>(a), static_cast<uint32_t>(b)});

    const std::vector<uint32_t> w = words(model.matrix());
    ASSERT_GE(w.size(), 4u);
    ASSERT_EQ(w[0], model.variables.size()) << text;
    ASSERT_EQ(w[1], want.size()) << text;
    ASSERT_EQ(w.size(), 4 + w[1] + w[2] + w[0]) << text;
    EXPECT_EQ(want.size(), model.rows());
    std::vector<std::vector<uint32_t>> rows;
    for (std::size_t r = 0; r < w[1]; ++r)
      rows.emplace_back(w.begin() + 4 + w[1] + w[3 + r], w.begin() + 4 + w[1] + w[4 + r]);
    EXPECT_EQ(want, rows) << text;
    for (std::size_t v = 0; v < model.variables.size(); ++v)
      EXPECT_EQ(w[4 + w[1] + w[2] + v], model.variables[v].weight) << text;
  }
}

}  // namespace
