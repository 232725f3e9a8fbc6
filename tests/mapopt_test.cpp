// The optimiser: its exclusion model against the occupancy test, its count
// against an exhaustive search, its promises about the passes, the budget,
// determinism and the program's messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <random>
#include <string>
#include <vector>

#include "exhaustive_placement.h"
#include "linear_placement.h"
#include "map.h"
#include "mapopt/conflicts.h"
#include "mapopt/optimise.h"
#include "mapopt/reduce.h"
#include "support.h"
#include "terminal_text.h"

namespace {

using clock_type = std::chrono::steady_clock;

// A random map of `n` cities crowded into a square of `side` units at a
// random place, map edges included, with character sizes from 0 and names
// of 1 to 4 letters; now and then a city shares the point of the one before.
std::string random_map(std::mt19937& rng, int n, int side, int widest = 4) {
  const auto pick = [&](int lo, int hi) {
    return lo + static_cast<int>(rng() % static_cast<unsigned>(hi - lo + 1));
  };
  const int x0 = pick(0, 3) == 0 ? 0 : pick(0, 999 - side),
            y0 = pick(0, 3) == 0 ? 999 - side : pick(0, 999 - side);
  std::string text = std::to_string(n) + "\n";
  int x = 0, y = 0;
  for (int i = 0; i < n; ++i) {
    if (i == 0 || pick(0, 5) != 0) {
      x = x0 + pick(0, side);
      y = y0 + pick(0, side);
    }
    text += std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(pick(0, widest)) +
            " " + std::to_string(pick(0, 3) == 0 ? 0 : pick(1, 12)) + " " +
            std::string(static_cast<std::size_t>(pick(1, 4)), 'n') + "\n";
  }
  return text;
}

// What the optimiser made of a map, with the rules it must keep checked.
struct run {
  optimum result;
  std::vector<int> passes;
  int by_passes = 0;
  int agreeing = 0;  // labels where the passes put them
  std::string out;
  std::vector<city> cities;  // as placed
};
// `start` stands in for the passes' result when given.
run optimise_text(const std::string& text, double seconds,
                  const std::vector<int>* start = nullptr) {
  run r;
  map m("maps", text);
  EXPECT_TRUE(m.ok()) << m.error();
  r.passes = start != nullptr ? *start : run_passes(m);
  std::string err;
  const auto deadline = clock_type::now() + std::chrono::duration_cast<clock_type::duration>(
                                                std::chrono::duration<double>(seconds));
  EXPECT_TRUE(optimise(m, labelling{.passes = r.passes}, deadline, nullptr, &r.result, &err))
      << err;
  r.out = m.result();
  r.cities = m.fred;
  for (int i = 0; i < m.num; ++i) {
    const city& c = m.fred[static_cast<std::size_t>(i)];
    r.by_passes += r.passes[static_cast<std::size_t>(i)] != 0;
    r.agreeing += c.placed() && c.position == r.passes[static_cast<std::size_t>(i)];
    // Every label placed by the rules, and none left out that fits.
    for (int code = 1; code <= 4; ++code) {
      const rect q = position_rect(c, code);
      const int16_t why = linear_used(m.fred, i, q.x1, q.y1, q.x2, q.y2);
      if (c.placed() && c.position == code) {
        EXPECT_EQ(0, why) << "city " << i + 1 << " in\n" << text;
      } else if (!c.placed()) {
        EXPECT_NE(0, why) << "city " << i + 1 << " left out at code " << code << " in\n" << text;
      }
    }
  }
  EXPECT_EQ(r.result.placed, m.count);
  EXPECT_GE(r.result.placed, r.by_passes) << text;
  EXPECT_GE(r.result.bound, r.result.placed) << text;
  return r;
}

// A valid placement worse than the passes' as a rule: cities in a random
// order, each at a random free position or, now and then, none.
std::vector<int> random_start(std::mt19937& rng, const std::string& text) {
  const map m("maps", text);
  std::vector<int> order(static_cast<std::size_t>(m.num)), first(order.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
  std::shuffle(order.begin(), order.end(), rng);
  for (int i : order) {
    const bool out = rng() % 4 == 0;
    first[static_cast<std::size_t>(i)] = out ? -1 : static_cast<int>(rng() % 4);
  }
  return placement_in_order(m, order, first);
}

TEST(MapoptConflicts, OverlapIsWhatTheOccupancyTestRefuses) {
  const unsigned seed = 11;
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  for (int round = 0; round < 1000; ++round) {
    map m("maps", random_map(rng, 2, 12));
    ASSERT_TRUE(m.ok());
    const conflicts c = find_conflicts(m, labelling{.passes = std::vector<int>(m.fred.size(), 0)},
                                       clock_type::time_point::max(), std::size_t{1} << 30);
    for (const position& a : c.positions) {
      if (a.city != 0) continue;
      map placed = m;
      placed.put(a.city, a.code);
      for (const position& b : c.positions) {
        if (b.city != 1) continue;
        EXPECT_EQ(overlap(a.r, b.r), placed.used(b.city, b.r.x1, b.r.y1, b.r.x2, b.r.y2) != 0);
        EXPECT_EQ(overlap(a.r, b.r), overlap(b.r, a.r));
      }
    }
  }
}

TEST(MapoptConflicts, SetsHoldExactlyTheOverlappingPairs) {
  const unsigned seed = 12;
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  for (int round = 0; round < 200; ++round) {
    const std::string text = random_map(rng, 30, 40);
    map m("maps", text);
    const conflicts c = find_conflicts(m, labelling{.passes = std::vector<int>(m.fred.size(), 0)},
                                       clock_type::time_point::max(), std::size_t{1} << 30);
    // Usable is what the occupancy test of an empty map allows.
    std::size_t usable = 0;
    for (int i = 0; i < m.num; ++i) {
      for (int code = 1; code <= 4; ++code) {
        const rect r = position_rect(m.fred[static_cast<std::size_t>(i)], code);
        usable += linear_used(m.fred, i, r.x1, r.y1, r.x2, r.y2) == 0;
      }
    }
    ASSERT_EQ(usable, c.positions.size());
    const std::size_t n = c.positions.size();
    std::vector<char> together(n * n, 0);
    for (std::size_t s = 0; s < c.exclusive.size(); ++s) {
      EXPECT_TRUE(std::is_sorted(c.exclusive[s].begin(), c.exclusive[s].end())) << text;
      for (int a : c.exclusive[s]) {
        for (int b : c.exclusive[s]) {
          if (a == b) continue;
          const position &pa = c.positions[static_cast<std::size_t>(a)],
                         &pb = c.positions[static_cast<std::size_t>(b)];
          EXPECT_TRUE(pa.city != pb.city && overlap(pa.r, pb.r)) << text;
          together[static_cast<std::size_t>(a) * n + static_cast<std::size_t>(b)] = 1;
        }
      }
    }
    for (std::size_t a = 0; a < n; ++a) {
      for (std::size_t b = 0; b < n; ++b) {
        const position &pa = c.positions[a], &pb = c.positions[b];
        if (pa.city != pb.city && overlap(pa.r, pb.r)) {
          EXPECT_TRUE(together[a * n + b]) << "positions " << a << " and " << b << " in\n" << text;
        }
      }
    }
  }
}

// The reductions keep a placement that is best by count and then by
// agreement with the passes: the exhaustive search confined to what they
// leave (each city they placed where they placed it, every other city
// unplaced or at a position still in play) finds as much as the free one.
// The maps are crowded enough that labels are taken while they overlap
// other cities' positions, and that cities lose all their positions to
// other cities' ones; both are counted to show the rules were met.
TEST(MapoptConflicts, ReductionsKeepABestPlacement) {
  const unsigned seed = 17;
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  int taken_among_others = 0, emptied = 0;
  for (int round = 0; round < 400; ++round) {
    const std::string text = random_map(rng, 3 + round % 6, 6 + round % 16, 2 + round % 5);
    const map m("maps", text);
    const std::vector<int> passes = round % 2 == 0 ? run_passes(m) : random_start(rng, text);
    const conflicts c = find_conflicts(m, labelling{.passes = passes},
                                       clock_type::time_point::max(), std::size_t{1} << 30);
    const reduced red = reduce(c, clock_type::time_point::max());
    choices allowed(static_cast<std::size_t>(m.num), std::array<bool, 5>{});
    for (std::size_t i = 0; i < allowed.size(); ++i)
      allowed[i][static_cast<std::size_t>(red.placed[i])] = true;
    for (const group& g : red.groups) {
      for (int p : g.positions) {
        const position& at = c.positions[static_cast<std::size_t>(p)];
        allowed[static_cast<std::size_t>(at.city)][static_cast<std::size_t>(at.code)] = true;
      }
    }
    std::vector<char> usable(allowed.size(), 0);
    for (const position& a : c.positions) {
      usable[static_cast<std::size_t>(a.city)] = 1;
      if (red.placed[static_cast<std::size_t>(a.city)] != a.code) continue;
      taken_among_others +=
          std::any_of(c.positions.begin(), c.positions.end(),
                      [&](const position& b) { return b.city != a.city && overlap(a.r, b.r); });
    }
    for (std::size_t i = 0; i < allowed.size(); ++i)
      emptied += usable[i] && red.placed[i] == 0 &&
                 std::none_of(allowed[i].begin() + 1, allowed[i].end(), [](bool b) { return b; });
    const best_placement best = exhaustive(m, &passes), kept = exhaustive(m, &passes, &allowed);
    EXPECT_EQ(best.count, kept.count) << text;
    EXPECT_EQ(best.agreeing, kept.agreeing) << text;
  }
  EXPECT_GT(taken_among_others, 0);
  EXPECT_GT(emptied, 0);
}

TEST(Mapopt, FindsTheMostAnExhaustiveSearchFinds) {
  std::vector<std::string> maps = {
      // Cities at one point block each other only by their labels.
      "3\n500 500 8 12 Mill\n500 500 8 12 Ford\n500 500 8 12 Hull\n",
      // Map edges: only some positions are on the map.
      "4\n0 0 8 12 Mill\n998 998 8 12 Ford\n5 990 4 6 Hull\n990 3 4 6 Bo\n",
      // Labels of width or height 0.
      "4\n100 100 0 12 Ab\n100 100 8 0 Cd\n95 95 3 5 E\n104 104 0 0 F\n",
      // Labels that touch but do not overlap, and the passes' own example.
      "3\n100 100 4 10 a\n108 100 4 10 b\n104 111 4 10 c\n",
      "2\n50 20 8 12 Hull\n5 5 8 12 Ford\n",
  };
  const unsigned seed = 13;
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  for (int round = 0; round < 300; ++round)
    maps.push_back(random_map(rng, 1 + round % 8, 10 + round % 20, 2 + round % 6));
  for (const std::string& text : maps) {
    // Half of the maps start from a poor placement instead of the passes'.
    const std::vector<int> start = random_start(rng, text);
    const run r = optimise_text(text, 10, rng() % 2 == 0 ? &start : nullptr);
    const best_placement best = exhaustive(map("maps", text), &r.passes);
    EXPECT_EQ(best.count, r.result.placed) << text;
    EXPECT_TRUE(r.result.optimal()) << text;
    EXPECT_EQ(best.agreeing, r.agreeing) << text;
  }
}

// Weights from 0 to 9 and from 0 to 10^9, and every city weighing 1, in
// both models: with time, the most weight an exhaustive search finds and
// "optimal"; with none, a true bound; always valid, maximal and no lighter
// than the passes.
TEST(Mapopt, WeightsAndCitiesLeftOffAgreeWithAnExhaustiveSearch) {
  const unsigned seed = 17;
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  for (int round = 0; round < 600; ++round) {
    const std::string text = random_map(rng, 1 + round % 8, 6 + round % 20, 2 + round % 6);
    map m("maps", text);
    ASSERT_TRUE(m.ok());
    labelling ask;
    ask.model.hide_unlabelled = round % 2 == 1;
    const int kind = round / 2 % 3;
    ask.model.weighted = kind != 2;
    for (int i = 0; kind != 2 && i < m.num; ++i)
      ask.model.weight.push_back(kind == 0 ? rng() % 10 : rng() % 1000000001);
    ask.passes = run_passes(m);
    const result_model& rules = ask.model;
    const std::int64_t best = heaviest_placement(m, rules);
    std::int64_t passes = 0;
    for (std::size_t i = 0; i < ask.passes.size(); ++i)
      passes += ask.passes[i] != 0 ? rules.weight_of(i) : 0;
    const bool no_time = round % 5 == 4;
    const auto deadline =
        no_time ? clock_type::now() : clock_type::now() + std::chrono::seconds(10);
    optimum result;
    std::string err, why;
    ASSERT_TRUE(optimise(m, ask, deadline, nullptr, &result, &err)) << err;
    const std::string shown =
        text + (ask.model.hide_unlabelled ? " hidden" : " plain") + " kind " + std::to_string(kind);
    EXPECT_TRUE(valid_and_maximal(m.fred, rules, &why)) << why << " in\n" << shown;
    std::int64_t weight = 0;
    for (std::size_t i = 0; i < m.fred.size(); ++i)
      weight += m.fred[i].placed() ? rules.weight_of(i) : 0;
    EXPECT_EQ(weight, result.weight) << shown;
    EXPECT_GE(result.weight, passes) << shown;
    EXPECT_LE(result.weight, best) << shown;
    EXPECT_GE(result.bound, best) << shown;
    if (result.optimal()) {
      EXPECT_EQ(best, result.weight) << shown;
    }
    if (!no_time) {
      EXPECT_TRUE(result.optimal()) << shown;
    }
  }
}

// Every city weighing 2 takes the weighted solver's own search and exact
// bounds where every city weighing 1 takes the count's: on maps too large
// to search exhaustively, each must prove twice the other's optimum.
TEST(Mapopt, EqualWeightsProveTwiceTheMostLabels) {
  const unsigned seed = 18;
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  for (int round = 0; round < 8; ++round) {
    const std::string text = random_map(rng, 150 + 30 * round, 100 + 10 * round, 6);
    optimum counted, weighed;
    for (optimum* result : {&counted, &weighed}) {
      map m("maps", text);
      labelling ask;
      ask.passes = run_passes(m);
      ask.model.hide_unlabelled = round % 2 == 1;
      if (result == &weighed) {
        ask.model.weighted = true;
        ask.model.weight.assign(m.fred.size(), 2);
      }
      std::string err;
      ASSERT_TRUE(
          optimise(m, ask, clock_type::now() + std::chrono::seconds(10), nullptr, result, &err))
          << err;
      ASSERT_TRUE(result->optimal()) << text;
    }
    EXPECT_EQ(2 * counted.weight, weighed.weight) << text;
    EXPECT_EQ(counted.placed, weighed.placed) << text;
  }
}

// Weights up to 10^9 on crowded maps: the exact bound must come down to
// the optimum, which a margin on each cut's right-hand side of a fixed
// share of its total, times the cut's dual, had kept a few units above.
TEST(Mapopt, WeightsInTheBillionsAreProven) {
  std::mt19937 rng(27);
  for (int round = 0; round < 3; ++round) {
    const int n = 1000 + 250 * round;
    std::string text = std::to_string(n) + "\n";
    for (int i = 0; i < n; ++i)
      text += std::to_string(104 + rng() % 793) + " " + std::to_string(194 + rng() % 613) +
              " 6 7 Abcde\n";
    map m("maps", text);
    labelling ask;
    ask.passes = run_passes(m);
    ask.model.weighted = true;
    for (int i = 0; i < n; ++i) ask.model.weight.push_back(rng() % 1000000001);
    optimum result;
    std::string err;
    ASSERT_TRUE(
        optimise(m, ask, clock_type::now() + std::chrono::seconds(10), nullptr, &result, &err))
        << err;
    EXPECT_TRUE(result.optimal()) << "round " << round;
  }
}

TEST(Mapopt, KeepsThePassesLabelsUnlessThatLosesLabels) {
  const unsigned seed = 14;
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  for (int round = 0; round < 10; ++round) {
    const std::string text = random_map(rng, 150, 160);
    const std::vector<int> start = random_start(rng, text);
    const run r = optimise_text(text, 10, round % 2 == 0 ? &start : nullptr);
    ASSERT_TRUE(r.result.optimal());
    // As many labels as the passes: all of them stay where the passes put them.
    if (r.result.placed == r.by_passes) {
      EXPECT_EQ(r.by_passes, r.agreeing) << text;
    }
    // No label could go back to the passes' position alone: that would keep
    // more labels there with the same count.
    for (std::size_t i = 0; i < r.cities.size(); ++i) {
      const city& c = r.cities[i];
      const int p = r.passes[i];
      if (p == 0 || (c.placed() && c.position == p)) continue;
      const rect q = position_rect(c, p);
      EXPECT_NE(0, linear_used(r.cities, static_cast<int>(i), q.x1, q.y1, q.x2, q.y2))
          << "city " << i + 1 << " could go back to code " << p << " in\n"
          << text;
    }
  }
}

TEST(Mapopt, NoTimeStillGivesAValidMaximalResultAndATrueBound) {
  const unsigned seed = 15;
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  for (int round = 0; round < 6; ++round) {
    const std::string text = random_map(rng, round < 3 ? 8 : 300, round < 3 ? 20 : 200);
    const run full = optimise_text(text, 10);
    ASSERT_TRUE(full.result.optimal());
    for (double seconds : {0.0, 0.002}) {
      const run quick = optimise_text(text, seconds);
      EXPECT_GE(quick.result.bound, full.result.placed) << seconds << " s for\n" << text;
      EXPECT_LE(quick.result.placed, full.result.placed);
    }
  }
}

// With weights, budgets that end in the model, in the groups' solves or
// before either: whatever stage the deadline stops, the result is valid
// and maximal under its model, at least the passes' weight, and bounded
// truly.
TEST(Mapopt, ShortBudgetsWithWeightsKeepEveryPromise) {
  std::mt19937 rng(44);
  for (int round = 0; round < 4; ++round) {
    const std::string text = random_map(rng, 400 + 200 * round, 200 + 30 * round, 6);
    labelling ask;
    ask.passes = run_passes(map("maps", text));
    ask.model.hide_unlabelled = round % 2 == 0;
    ask.model.weighted = true;
    std::int64_t passes = 0;
    for (int code : ask.passes) {
      ask.model.weight.push_back(rng() % 1000000001);
      passes += code != 0 ? ask.model.weight.back() : 0;
    }
    optimum full;
    for (double seconds : {10.0, 0.0, 0.001, 0.004, 0.02}) {
      map m("maps", text);
      optimum result;
      std::string err, why;
      const auto deadline = clock_type::now() + std::chrono::duration_cast<clock_type::duration>(
                                                    std::chrono::duration<double>(seconds));
      ASSERT_TRUE(optimise(m, ask, deadline, nullptr, &result, &err)) << err;
      const std::string shown =
          "round " + std::to_string(round) + ", " + std::to_string(seconds) + " s";
      EXPECT_TRUE(valid_and_maximal(m.fred, ask.model, &why)) << why << ", " << shown;
      EXPECT_GE(result.weight, passes) << shown;
      if (seconds == 10.0) {
        full = result;
        continue;
      }
      EXPECT_LE(result.weight, full.bound) << shown;
      EXPECT_GE(result.bound, full.weight) << shown;
    }
  }
}

TEST(Mapopt, RunsAlikeTwice) {
  const unsigned seed = 16;
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  const std::string text = random_map(rng, 400, 250);
  const run a = optimise_text(text, 10), b = optimise_text(text, 10);
  EXPECT_EQ(a.out, b.out);
  EXPECT_EQ(a.result.placed, b.result.placed);
  EXPECT_EQ(a.result.bound, b.result.bound);
}

// Five labels at one point have room for four; without time only the count
// of cities bounds them.
std::string five_at_one_point() {
  std::string five = "5\n";
  for (int i = 0; i < 5; ++i) five += "500 500 8 12 Mill\n";
  return five;
}

TEST(MapoptProgram, WritesTheResultAndOneLine) {
  scratch dir;
  write_file(dir.at("maps.dat"), "2\n50 20 8 12 Hull\n5 5 8 12 Ford\n");
  write_file(dir.at("t.dat"),
             "3\n500 500 8 12 Mill\n0 0 8 12 " + std::string(130, 'w') + "\n510 500 1 1 a\n");
  outcome o = run_program(MAPOPT_EXE, {}, dir.path);
  EXPECT_EQ(0, o.status);
  EXPECT_EQ("mapopt: 2 cities, 2 placed by the passes, 2 placed, optimal\n", o.out);
  EXPECT_EQ("", o.err);
  EXPECT_EQ("10 21\r\n6 6\r\n", read_file(dir.at("maps.out")));
  o = run_program(MAPOPT_EXE, {"--seconds", "5", "t"}, dir.path);
  EXPECT_EQ(0, o.status);
  EXPECT_EQ("mapopt: 3 cities, 2 placed by the passes, 2 placed, optimal\n", o.out);
  // With no time, the bound counts every label with a usable position.
  o = run_program(MAPOPT_EXE, {"--seconds=0", "t"}, dir.path);
  EXPECT_EQ("mapopt: 3 cities, 2 placed by the passes, 2 placed, optimal\n", o.out);
  write_file(dir.at("five.dat"), five_at_one_point());
  o = run_program(MAPOPT_EXE, {"--seconds", "0", "five"}, dir.path);
  EXPECT_EQ("mapopt: 5 cities, 4 placed by the passes, 4 placed, at most 5 can be placed\n", o.out);
  o = run_program(MAPOPT_EXE, {"five"}, dir.path);
  EXPECT_EQ("mapopt: 5 cities, 4 placed by the passes, 4 placed, optimal\n", o.out);
  // Weights: the passes leave out the heaviest of the five at one point,
  // the optimum the one of weight 0.
  write_file(dir.at("five.wts"), "1 2 3\r\n0 50\n");
  o = run_program(MAPOPT_EXE, {"--weights", "five.wts", "five"}, dir.path);
  EXPECT_EQ("mapopt: 5 cities, 4 placed by the passes, 4 placed, weight 56, optimal\n", o.out);
  EXPECT_EQ("460 488\r\n460 501\r\n501 488\r\n-1 -1\r\n501 501\r\n", read_file(dir.at("five.out")));
  // Without time, the heaviest first, each at the passes' position where
  // that is free: the weight that all the cities' weight proves the most,
  // with one label fewer where the passes put it.
  o = run_program(MAPOPT_EXE, {"--weights=five.wts", "--seconds=0", "five"}, dir.path);
  EXPECT_EQ("mapopt: 5 cities, 4 placed by the passes, 4 placed, weight 56, optimal\n", o.out);
  EXPECT_EQ("501 501\r\n460 501\r\n501 488\r\n-1 -1\r\n460 488\r\n", read_file(dir.at("five.out")));
  // A town in each position of a city: left off the map, a town no longer
  // keeps the city's label from covering its point.
  write_file(dir.at("ring.dat"),
             "5\n100 100 8 12 Big\n80 95 1 1 a\n80 105 1 1 b\n120 95 1 1 c\n120 105 1 1 d\n");
  write_file(dir.at("ring.wts"), "100 1 1 1 1\n");
  o = run_program(MAPOPT_EXE, {"ring", "--weights", "ring.wts"}, dir.path);
  EXPECT_EQ("mapopt: 5 cities, 4 placed by the passes, 4 placed, weight 4, optimal\n", o.out);
  o = run_program(MAPOPT_EXE, {"ring", "--hide-unlabelled", "--weights", "ring.wts"}, dir.path);
  EXPECT_EQ("mapopt: 5 cities, 4 placed by the passes, 4 placed, weight 103, optimal\n", o.out);
  EXPECT_EQ("68 88\r\n-1 -1\r\n78 104\r\n118 94\r\n118 104\r\n", read_file(dir.at("ring.out")));
  EXPECT_EQ(0, run_program(MAPOPT_EXE, {"--help"}, dir.path).status);
  EXPECT_EQ((std::vector<std::string>{"five.dat", "five.out", "five.wts", "maps.dat", "maps.out",
                                      "ring.dat", "ring.out", "ring.wts", "t.dat", "t.out"}),
            dir.entries());
}

TEST(MapoptProgram, SecondsAreDecimalNumbersFromNoneToAMillion) {
  const std::string tiny = "0." + std::string(399, '0') + "1";
  const std::string none =
      "mapopt: 5 cities, 4 placed by the passes, 4 placed, at most 5 can be placed\n";
  const std::string solved = "mapopt: 5 cities, 4 placed by the passes, 4 placed, optimal\n";
  const struct {
    std::string seconds;
    std::string out;  // empty: refused
  } cases[] = {
      {"0", none},
      {"0.0", none},
      {".000", none},
      {tiny, none},
      {"0.000000000000000000000000000000000000000000000000000000000000000000000000000000001", none},
      {"2.5", solved},
      {".25", solved},
      {"5.", solved},
      {"0010", solved},
      {"1000000", solved},
      {"1000000.000000000000000000000000000000", solved},
      {"0999999.999999999999", solved},
      {"1000000.0000001", ""},
      {"1000000.00000000000000000000000001", ""},
      {"1000001", ""},
      {"100000000000000000000000000000", ""},
      {"1e-400", ""},
      {"1e-310", ""},
      {"1e3", ""},
      {"0x10", ""},
      {"0x1p3", ""},
      {" 5", ""},
      {"5 ", ""},
      {"\t5", ""},
      {"+5", ""},
      {"-0", ""},
      {"", ""},
      {".", ""},
      {"5..", ""},
      {"1.2.3", ""},
      {"inf", ""},
      {"nan", ""},
      {"1,5", ""},
  };
  scratch dir;
  write_file(dir.at("maps.dat"), five_at_one_point());
  for (const auto& c : cases) {
    SCOPED_TRACE("--seconds '" + c.seconds + "'");
    const outcome o = run_program(MAPOPT_EXE, {"--seconds", c.seconds}, dir.path);
    if (c.out.empty()) {
      EXPECT_EQ(2, o.status);
      EXPECT_EQ("mapopt: --seconds needs a number of seconds from 0 to 1000000, found '" +
                    terminal_name(c.seconds) + "'; see mapopt --help\n",
                o.err);
    } else {
      EXPECT_EQ(0, o.status) << o.err;
      EXPECT_EQ(c.out, o.out);
    }
  }
}

// `n` cities at random points over the whole map, characters 4 by 4 and
// names of one or two letters: from about 10,000 cities a map whose
// solving takes seconds.
std::string spread_map(int n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string text = std::to_string(n) + "\n";
  for (int i = 0; i < n; ++i)
    text += std::to_string(rng() % 1000) + " " + std::to_string(rng() % 1000) + " 4 4 " +
            std::string(1 + rng() % 2, 'n') + "\n";
  return text;
}

// The lines a run drew on the terminal: the text of each "\r...\033[K" but
// the empty ones that clear it.
std::vector<std::string> drawn_lines(const std::string& err) {
  std::vector<std::string> lines;
  for (std::size_t at = err.find('\r'); at != std::string::npos; at = err.find('\r', at + 1)) {
    const std::size_t end = err.find("\033[K", at);
    if (end != std::string::npos && end > at + 1) lines.push_back(err.substr(at + 1, end - at - 1));
  }
  return lines;
}

TEST(MapoptProgram, TheProgressLineFitsTheTerminalAndIsCleared) {
  scratch dir;
  write_file(dir.at("maps.dat"), spread_map(5000, 3));
  // 0: a terminal that does not tell its width, taken as 40 columns.
  for (const int columns : {0, 6, 8, 20, 40, 50, 200}) {
    SCOPED_TRACE(std::to_string(columns) + " columns");
    const outcome o = run_program(MAPOPT_EXE, {}, dir.path, {.terminal_columns = columns});
    EXPECT_EQ(0, o.status) << o.err;
    EXPECT_EQ(0u, o.out.find("mapopt: 5000 cities, ")) << o.out;
    const int width = columns == 0 ? 40 : columns;
    EXPECT_EQ(std::vector<std::string>{}, screen(o.err, width)) << o.err;
    const std::vector<std::string> lines = drawn_lines(o.err);
    // Whole parts only: "mapopt:", " N placed", ", at most B", ", T s".
    EXPECT_EQ(width < 8, lines.empty());
    for (const std::string& line : lines) {
      EXPECT_LT(line.size(), static_cast<std::size_t>(width)) << line;
      if (width < 20) {
        EXPECT_EQ("mapopt:", line);
      } else {
        EXPECT_EQ(0u, line.find("mapopt: ")) << line;
        EXPECT_TRUE(line.ends_with(" placed") || line.ends_with(" s") ||
                    line.find(", at most ") != std::string::npos)
            << line;
      }
    }
    if (width == 200) {
      ASSERT_FALSE(lines.empty());
      const std::string& line = lines.front();
      const std::size_t placed = line.find(" placed, at most "), comma = line.rfind(", ");
      EXPECT_NE(std::string::npos, placed) << line;
      EXPECT_TRUE(line.ends_with(" s") && comma > placed) << line;
    }
  }
}

// A run stopped while its progress line is shown leaves no trace of it on
// the terminal, and ends by the signal.
TEST(MapoptProgram, AStopClearsTheProgressLine) {
  scratch dir;
  write_file(dir.at("maps.dat"), spread_map(12000, 1));
  write_file(dir.at("maps.out"), "old\n");
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE("signal " + std::to_string(sig));
    const outcome o = run_program(
        MAPOPT_EXE, {"--seconds", "1000"}, dir.path,
        {.timeout_ms = 60000,
         .terminal_columns = 80,
         .stop_when =
             [](const std::string& err) { return err.find(" placed") != std::string::npos; },
         .stop_signal = sig});
    EXPECT_EQ(sig, o.signal) << "status " << o.status << ": the map was solved before the signal";
    EXPECT_NE(std::string::npos, o.err.find(" placed"));
    EXPECT_EQ(std::vector<std::string>{}, screen(o.err, 80)) << o.err;
    EXPECT_EQ("old\n", read_file(dir.at("maps.out")));
    EXPECT_EQ((std::vector<std::string>{"maps.dat", "maps.out"}), dir.entries());
  }
}

// A count that reads as 0 or less, after the reader's 16-bit wrap among
// them, means no cities, for mapopt as for maps.
TEST(MapoptProgram, ACountOfNoneOrLessIsNoCities) {
  for (const char* count :
       {"0", "-1", "-3", "-5", "-32768", "65535", "32768", "0x8000", "0xffff"}) {
    SCOPED_TRACE(count);
    scratch dir;
    write_file(dir.at("maps.dat"), std::string(count) + "\n500 500 8 12 Mill\n");
    write_file(dir.at("maps.out"), "1 2\r\n");
    const outcome o = run_program(MAPOPT_EXE, {}, dir.path);
    EXPECT_EQ(0, o.status) << "signal " << o.signal << ": " << o.err;
    EXPECT_EQ("mapopt: 0 cities, 0 placed by the passes, 0 placed, optimal\n", o.out);
    EXPECT_EQ("", o.err);
    EXPECT_EQ("", read_file(dir.at("maps.out")));
    ASSERT_EQ(0, run_program(MAPS_EXE, {}, dir.path).status);
    EXPECT_EQ("", read_file(dir.at("maps.out")));
  }
}

TEST(MapoptProgram, ErrorsLeaveTheOldResult) {
  const std::string two = "2\n50 20 8 12 Hull\n5 5 8 12 Ford\n";
  const std::string of2 = "expected the weight of city 2 of 2, a whole number from 0 to 1000000000";
  const struct {
    std::vector<std::string> args;
    std::string dat;  // empty: no maps.dat
    int status;
    std::string err;
    std::string wts = "";  // w.wts
  } cases[] = {
      {{"--weights", "w.wts"},
       two,
       1,
       "mapopt: w.wts:1: " + of2 + ", found the end of the file\n",
       "7\n"},
      {{"--weights", "w.wts"},
       two,
       1,
       "mapopt: w.wts:2: expected the end of the file after 2 weights, found '9'\n",
       "7 8\n9\n"},
      {{"--weights", "w.wts"}, two, 1, "mapopt: w.wts:1: " + of2 + ", found 'many'\n", "7 many\n"},
      {{"--weights", "w.wts"}, two, 1, "mapopt: w.wts:1: " + of2 + ", found '-8'\n", "7 -8\n"},
      {{"--weights", "w.wts"},
       two,
       1,
       "mapopt: w.wts:1: " + of2 + ", found '1000000001'\n",
       "7 1000000001\n"},
      {{"--weights", "none.wts"}, two, 1, "mapopt: none.wts: No such file or directory\n"},
      {{"--weights", "w.wts"},
       "2\n50 20 8 12 Hull\n",
       1,
       "mapopt: maps.dat:2: expected the x of city 2, found the end of the file\n",
       "7 8\n"},
      {{"--weights"},
       two,
       2,
       "mapopt: --weights needs the path of a file of weights, found nothing; see mapopt --help\n"},
      {{"--hide-unlabelled=yes"},
       two,
       2,
       "mapopt: --hide-unlabelled takes no value, found 'yes'; see mapopt --help\n"},
      {{}, "", 1, "mapopt: maps.dat: No such file or directory\n"},
      {{},
       "2\n50 20 8 12 Hull\n5 x 8 12 Ford\n",
       1,
       "mapopt: maps.dat:3: expected the y of city 2, found 'x'\n"},
      {{"--seconds", "soon"},
       "0\n",
       2,
       "mapopt: --seconds needs a number of seconds from 0 to 1000000, found 'soon'; see mapopt "
       "--help\n"},
      {{"--seconds"},
       "0\n",
       2,
       "mapopt: --seconds needs a number of seconds from 0 to 1000000, found nothing; see mapopt "
       "--help\n"},
      {{"--seconds=-1"},
       "0\n",
       2,
       "mapopt: --seconds needs a number of seconds from 0 to 1000000, found '-1'; see mapopt "
       "--help\n"},
      {{"--fast"}, "0\n", 2, "mapopt: unknown option '--fast'; see mapopt --help\n"},
      {{"maps", "more"},
       "0\n",
       2,
       "mapopt: expected at most one base name, found 'more' after 'maps'; see mapopt --help\n"},
  };
  for (const auto& c : cases) {
    scratch dir;
    if (!c.dat.empty()) write_file(dir.at("maps.dat"), c.dat);
    if (!c.wts.empty()) write_file(dir.at("w.wts"), c.wts);
    write_file(dir.at("maps.out"), "1 2\r\n");
    const outcome o = run_program(MAPOPT_EXE, c.args, dir.path);
    EXPECT_EQ(c.status, o.status);
    EXPECT_EQ("", o.out);
    EXPECT_EQ(c.err, o.err);
    EXPECT_EQ("1 2\r\n", read_file(dir.at("maps.out")));
  }
}

}  // namespace
