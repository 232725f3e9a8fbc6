/*
 * Checks the text mapview gives about a result: the tally, the reason each position of an unplaced
 * label is refused, and the changes against a second result. Each test builds a map from a city
 * list, which also fills the names, then has read_result() put the labels of a maps.out text on
 * it, and only then asks for the report. A comparison adds a step: compare_with() changes the
 * description made by describe() before report() prints it. Tests with weights or the
 * hide-unlabelled model hand the same result_model to reading and describing.
 */
#include "mapview/report.h"

#include <gtest/gtest.h>

#include "mapview/result_file.h"

namespace {

// Uuuu's left positions are refused by P's point (first in the array,
// ahead of Q's label) and by Q's label; its right ones leave the map. Vv's
// positions are all free, as one can be after later labels moved in the
// last pass. W's point is off the map, its label on it.
constexpr const char* dat =
    "5\n930 95 8 12 P\n905 110 8 12 Q\n960 100 8 12 Uuuu\n500 500 8 12 Vv\n-1 500 8 12 W\n";
// A label is (name length + 1) times the character width wide, so P's is 16 and its corner 914 83
// is 930 - 16, 95 - 12: position 1. Q's 906 98 is 905 + 1, 110 - 12: position 3. A pair of -1
// means unplaced.
constexpr const char* out = "914 83\n906 98\n-1 -1\n-1 -1\n0 488\n";

}  // namespace

// Uuuu's label is 40 x 12. Position 1 spans x 920 to 960 and y 88 to 100, which holds P's point
// 930 95; it also overlaps P's and Q's labels, but P's point is met first. Position 2 starts at y
// 101, below P, and meets Q's label, which reaches x 922 and y 110. Positions 3 and 4 would end at
// x 1001. W counts as placed although it is not drawn, hence 3 of 5.
TEST(Report, GivesTheFirstConflictOfEveryPositionOfEveryUnplacedLabel) {
  std::vector<std::string> names;
  map m("maps", dat, &names);
  std::string err;
  ASSERT_TRUE(read_result(out, "maps.out", names, &m, &err)) << err;
  EXPECT_EQ(
      "maps: 5 cities, 3 placed, 2 unplaced, 60.0% placed\n"
      "unplaced city 3 (Uuuu) at 960 100, label 40 x 12: 1 above left: covers the point of city "
      "1 (P); 2 below left: overlaps the label of city 2 (Q); 3 above right: off the map; 4 "
      "below right: off the map\n"
      "unplaced city 4 (Vv) at 500 500, label 24 x 12: 1 above left: free; 2 below left: free; "
      "3 above right: free; 4 below right: free\n"
      "off the map, not drawn: city 5 (W) at -1 500\n",
      report(m, names, "maps"));
}

// Two of three is 66.66...%, given as 66.6, so a share below the whole is not rounded up to 100.0.
// With no cities there is nothing to divide by, and the share is 100.0%.
TEST(Report, TallyRoundsTheShareDown) {
  const struct {
    const char* dat;
    const char* out;
    const char* want;
  } cases[] = {
      {"0\n", "", "0 cities, 0 placed, 0 unplaced, 100.0% placed"},
      {"3\n100 100 8 12 A\n300 300 8 12 B\n500 500 8 12 C\n", "84 88\n284 288\n-1 -1\n",
       "3 cities, 2 placed, 1 unplaced, 66.6% placed"},
      {"3\n100 100 8 12 A\n300 300 8 12 B\n500 500 8 12 C\n", "84 88\n284 288\n484 488\n",
       "3 cities, 3 placed, 0 unplaced, 100.0% placed"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> names;
    map m("maps", c.dat, &names);
    std::string err;
    ASSERT_TRUE(read_result(c.out, "maps.out", names, &m, &err)) << err;
    EXPECT_EQ(c.want, tally(m)) << c.dat;
  }
}

// Four labels far apart: A where it was, B moved, C lost, D gained.
TEST(Report, ListsWhatChangedAgainstAnotherResult) {
  std::vector<std::string> names;
  const char* four = "4\n100 100 8 12 Aa\n300 300 8 12 Bb\n500 500 8 12 Cc\n700 700 8 12 Dd\n";
  // Both maps come from the same text, so the one list of names serves both.
  map ours("maps", four, &names), theirs("maps", four);
  std::string err;
  ASSERT_TRUE(read_result("76 88\n276 301\n-1 -1\n676 688\n", "maps.out", names, &ours, &err));
  ASSERT_TRUE(read_result("76 88\n301 288\n501 501\n-1 -1\n", "o.out", names, &theirs, &err));
  // Gained and lost are seen from the described result: Dd is placed here and not in o.out, so it
  // is gained. Bb's 276 301 is position 2 and 301 288 is position 3, so it moved.
  description d = describe(ours, names, "maps");
  compare_with(&d, theirs, "o.out");
  EXPECT_EQ(
      "maps: 4 cities, 3 placed, 1 unplaced, 75.0% placed\n"
      "compared with o.out: 1 gained, 1 lost, 1 moved\n"
      "unplaced city 3 (Cc) at 500 500, label 24 x 12: 1 above left: free; 2 below left: free; 3 "
      "above right: free; 4 below right: free\n"
      "moved city 2 (Bb): 2 below left, 3 above right in o.out\n"
      "lost city 3 (Cc): unplaced, 4 below right in o.out\n"
      "gained city 4 (Dd): 1 above left, unplaced in o.out\n",
      report(d));
  // Aa, being unchanged, gets no line in the report, so its state can only be checked in the
  // description itself.
  const change want[] = {change::same, change::moved, change::lost, change::gained};
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(want[i], d.cities[i].changed) << i;
}

namespace {

// The weights are in city order, one per city. Setting `weighted` apart from the list lets a map
// of no cities still report its weight, as 0 of 0.
result_model weighed(std::vector<std::int64_t> weight, bool hide = false) {
  result_model model;
  model.hide_unlabelled = hide;
  model.weighted = true;
  model.weight = std::move(weight);
  return model;
}

}  // namespace

// Aaaa's label covers the point of B, left off: B's positions that are
// otherwise free are refused for its point under that label, and nowhere
// is a label said to cover it. C's position 4 and E's position 1 would
// cover each other's point, both left off. W's point is off the map, its
// label on it.
TEST(Report, JudgesUnderTheHideUnlabelledModelAndGivesEachCitysWeight) {
  // Aaaa's label spans x 60 to 100 and y 88 to 100, and low edges count as inside, so B's point 60
  // 88 is under it. B's positions 1 to 3 only touch that label's edges and are refused for the
  // point alone. Position 4, from 61 89, overlaps it, and the overlap is the reason given.
  const char* dat =
      "5\n100 100 8 12 Aaaa\n60 88 8 12 B\n500 500 8 12 C\n-1 500 8 12 W\n510 505 8 12 E\n";
  const result_model model = weighed({600, 300, 99, 1, 0}, true);
  std::vector<std::string> names;
  map m("maps", dat, &names);
  std::string err;
  ASSERT_TRUE(
      read_result("60 88\n-1 -1\n-1 -1\n0 488\n-1 -1\n", "maps.out", names, &m, &err, model))
      << err;
  // The weight placed is Aaaa's 600 and W's 1, out of 1000: W counts here too, though its point is
  // off the map. E has weight 0 and is still listed.
  EXPECT_EQ(
      "maps: 5 cities, 2 placed, 3 left off, 40.0% placed, weight 601 of 1000 placed (60.1%)\n"
      "left off city 2 (B) at 60 88, weight 300, label 16 x 12: 1 above left: its point is under "
      "the label of city 1 (Aaaa); 2 below left: its point is under the label of city 1 (Aaaa); "
      "3 above right: its point is under the label of city 1 (Aaaa); 4 below right: overlaps the "
      "label of city 1 (Aaaa)\n"
      "left off city 3 (C) at 500 500, weight 99, label 16 x 12: 1 above left: free; 2 below "
      "left: free; 3 above right: free; 4 below right: free\n"
      "left off city 5 (E) at 510 505, weight 0, label 16 x 12: 1 above left: free; 2 below "
      "left: free; 3 above right: free; 4 below right: free\n"
      "off the map, not drawn: city 4 (W) at -1 500, weight 1\n",
      report(describe(m, names, "maps", model)));
  // Without weights, the same result under the same model.
  EXPECT_EQ(0u, report(describe(m, names, "maps", {.hide_unlabelled = true}))
                    .find("maps: 5 cities, 2 placed, 3 left off, 40.0% placed\n"
                          "left off city 2 (B) at 60 88, label 16 x 12: "));
}

// A total weight of 0 gives 100.0% even with a label unplaced. The large weights test both ends of
// rounding down: 1 of 2000000001 is 0.0%, and 2000000000 of 2000000001 stays at 99.9%. Turning
// such sums into tenths of a percent by multiplying by 1000 takes more than 32 bits.
TEST(Report, TallyGivesTheShareOfTheWeightPlaced) {
  const char* three = "3\n100 100 8 12 A\n300 300 8 12 B\n500 500 8 12 C\n";
  const struct {
    const char* dat;
    const char* out;
    std::vector<std::int64_t> weight;
    const char* want;
  } cases[] = {
      {"0\n",
       "",
       {},
       "0 cities, 0 placed, 0 unplaced, 100.0% placed, weight 0 of 0 placed (100.0%)"},
      {three,
       "84 88\n284 288\n-1 -1\n",
       {1, 1, 1},
       "3 cities, 2 placed, 1 unplaced, 66.6% placed, weight 2 of 3 placed (66.6%)"},
      {three,
       "84 88\n284 288\n-1 -1\n",
       {0, 0, 0},
       "3 cities, 2 placed, 1 unplaced, 66.6% placed, weight 0 of 0 placed (100.0%)"},
      {three,
       "-1 -1\n-1 -1\n484 488\n",
       {1000000000, 1000000000, 1},
       "3 cities, 1 placed, 2 unplaced, 33.3% placed, weight 1 of 2000000001 placed (0.0%)"},
      {three,
       "84 88\n284 288\n-1 -1\n",
       {1000000000, 1000000000, 1},
       "3 cities, 2 placed, 1 unplaced, 66.6% placed, weight 2000000000 of 2000000001 placed "
       "(99.9%)"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> names;
    map m("maps", c.dat, &names);
    std::string err;
    ASSERT_TRUE(read_result(c.out, "maps.out", names, &m, &err)) << err;
    EXPECT_EQ(c.want, tally(m, weighed(c.weight))) << c.out;
  }
}

// The four labels of ListsWhatChangedAgainstAnotherResult, weighed and
// under the hide-unlabelled model.
TEST(Report, CountsTheWeightGainedAndLost) {
  std::vector<std::string> names;
  const char* four = "4\n100 100 8 12 Aa\n300 300 8 12 Bb\n500 500 8 12 Cc\n700 700 8 12 Dd\n";
  // Each weight has its own decimal place, so a sum shows which cities went into it: 4021 is Aa,
  // Bb and Dd, without Cc's 300. The share, 93.05...%, is cut to 93.0.
  const result_model model = weighed({1, 20, 300, 4000}, true);
  map ours("maps", four, &names), theirs("maps", four);
  std::string err;
  ASSERT_TRUE(
      read_result("76 88\n276 301\n-1 -1\n676 688\n", "maps.out", names, &ours, &err, model));
  ASSERT_TRUE(
      read_result("76 88\n301 288\n501 501\n-1 -1\n", "o.out", names, &theirs, &err, model));
  description d = describe(ours, names, "maps", model);
  compare_with(&d, theirs, "o.out");
  // The summary gives no weight for the moved label, since a move leaves the weight placed as it
  // was; Bb's 20 appears only on its own line.
  EXPECT_EQ(
      "maps: 4 cities, 3 placed, 1 left off, 75.0% placed, weight 4021 of 4321 placed (93.0%)\n"
      "compared with o.out: 1 gained (weight 4000), 1 lost (weight 300), 1 moved\n"
      "left off city 3 (Cc) at 500 500, weight 300, label 24 x 12: 1 above left: free; 2 below "
      "left: free; 3 above right: free; 4 below right: free\n"
      "moved city 2 (Bb), weight 20: 2 below left, 3 above right in o.out\n"
      "lost city 3 (Cc), weight 300: left off, 4 below right in o.out\n"
      "gained city 4 (Dd), weight 4000: 1 above left, left off in o.out\n",
      report(d));
}
