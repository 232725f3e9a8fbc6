/*
 * These tests feed the result reader short city lists and result texts held in memory, and check
 * both the verdict and the exact message. Each case builds a `loaded`, which parses the cities,
 * reads the result into the same map and keeps whatever the test may look at afterwards. Accepted
 * results are checked through the labels' positions, refused ones through the one message they
 * produce. Two tables hold the refusals: one under the default model, one that also switches
 * `hide_unlabelled`. The last test alone goes through the file system.
 */
#include "mapview/result_file.h"

#include <gtest/gtest.h>

namespace {

// Abc's positions: 1 at 468 488, 2 at 468 501, 3 at 501 488 (which holds
// Bo's point), 4 at 501 501. Bo's position 4, 521 496, overlaps Abc's 4.
// C's positions 1 to 3 leave the map; its 4 is at 1 1.
constexpr const char* three = "3\n500 500 8 12 Abc\n520 495 8 12 Bo\n0 0 8 12 C\n";

// One attempt at reading a result: `dat` is the city list, `out` the result text. The names, map
// and message live in the same object, so a test can inspect all of them after the read.
struct loaded {
  std::vector<std::string> names;  // before m, which fills it
  map m;
  std::string err;
  bool ok;

  loaded(const char* dat, std::string_view out, const result_model& model = {})
      : m("maps", dat, &names) {
    // The read is tried only on a map that accepted its cities. If `dat` itself were refused, `ok`
    // would be false with `err` still empty, which shows up as a mismatch in the tables below.
    ok = m.ok() && read_result(out, "maps.out", names, &m, &err, model);
  }
};

}  // namespace

// The same result must be accepted with either kind of line end. The corners follow from the city
// lines: Abc's label is 32 wide, (3 + 1) * 8, and 12 high, so position 1 starts at 500 - 32 = 468
// and 500 - 12 = 488, while position 4 starts one past the point, at 501 501.
TEST(ResultFile, PutsTheLabelsAtTheirPositions) {
  for (const char* out : {"468 488\r\n-1 -1\r\n1 1\r\n", "468 488\n-1 -1\n1 1\n"}) {
    loaded l(three, out);
    ASSERT_TRUE(l.ok) << l.err;
    // The line "-1 -1" leaves city 2 without a label, so two of three are counted.
    EXPECT_EQ(2, l.m.count);
    EXPECT_EQ(1, l.m.fred[0].position);
    EXPECT_FALSE(l.m.fred[1].placed());
    // The file gives only corners, so the position number is worked out by the reader: 1 1 is one
    // past C's point 0 0 on both axes, which is position 4.
    EXPECT_EQ(4, l.m.fred[2].position);
    EXPECT_EQ(1, l.m.fred[2].posx);
    EXPECT_EQ(1, l.m.fred[2].posy);
  }
  // With no cities no line is due, so an empty text is a complete result.
  loaded none("0\n", "");
  EXPECT_TRUE(none.ok) << none.err;
}

// The expected messages also fix the order of the checks. A line must first be two plain decimal
// integers, then one of the city's corners or -1 -1, and only then is its line end looked at: "31
// 1" without a line end is refused for its corner. A label that conflicts is refused on its own
// line, so "501 488" is reported although the lines of cities 2 and 3 are absent.
TEST(ResultFile, RefusesAnythingTheProgramWouldNotHaveWritten) {
  using namespace std::literals;
  const struct {
    const char* dat;
    // A view rather than a C string, because one case consists of four NUL bytes. Converted from a
    // plain pointer it would end at the first NUL and turn into the empty-file case.
    std::string_view out;
    const char* err;
  } cases[] = {
      {three, "",
       "maps.out:1: expected the label corner of city 1 of 3, found the end of the file"},
      {three, "468 488\n",
       "maps.out:2: expected the label corner of city 2 of 3, found the end of the file"},
      {three, "468 488\n-1 -1\n1 1",
       "maps.out:3: expected a line end after the label corner of city 3, found the end of the "
       "file"},
      // A last line without its line end is judged on its corner first.
      {three, "garbage",
       "maps.out:1: expected the label corner of city 1 as two decimal integers, found "
       "'garbage'"},
      {three, "468 488\n-1 -1\n31 1",
       "maps.out:3: expected -1 -1 or one of the four label corners of city 3 (C), found '31 "
       "1'"},
      {three, "\0\0\0\0"sv,
       "maps.out:1: expected the label corner of city 1 as two decimal integers, found "
       "'\\x00\\x00\\x00\\x00'"},
      {three, "468 488\r-1 -1\r1 1\r",
       "maps.out:1: expected a line end after the label corner of city 1, found '\\x0D-1 "
       "-1\\x0D1 1\\x0D'"},
      {three, "468 489\r-1 -1\r1 1\r",
       "maps.out:1: expected -1 -1 or one of the four label corners of city 1 (Abc), found "
       "'468 489'"},
      {three, "468 488\n-1 -1\n1 1\n5 5\n",
       "maps.out:4: expected the end of the file after 3 cities, found '5 5'"},
      {"0\n", "\r\n", "maps.out:1: expected the end of the file after 0 cities, found '\\x0D'"},
      {three, "468  488\n",
       "maps.out:1: expected the label corner of city 1 as two decimal integers, found '468  "
       "488'"},
      {three, "\n",
       "maps.out:1: expected the label corner of city 1 as two decimal integers, found ''"},
      {three, "468 488\n-1 -1\r\r\n",
       "maps.out:2: expected the label corner of city 2 as two decimal integers, found '-1 "
       "-1\\x0D'"},
      {three, "0468 488\n",
       "maps.out:1: expected the label corner of city 1 as two decimal integers, found '0468 "
       "488'"},
      {three, "468 488 \n",
       "maps.out:1: expected the label corner of city 1 as two decimal "
       "integers, found '468 488 '"},
      {three, "+468 488\n",
       "maps.out:1: expected the label corner of city 1 as two decimal "
       "integers, found '+468 488'"},
      {three, "468\t488\n",
       "maps.out:1: expected the label corner of city 1 as two decimal "
       "integers, found '468\\x09488'"},
      {three, "-0 488\n",
       "maps.out:1: expected the label corner of city 1 as two decimal "
       "integers, found '-0 488'"},
      {three, "0x1d4 488\n",
       "maps.out:1: expected the label corner of city 1 as two decimal "
       "integers, found '0x1d4 488'"},
      {three, "4680000000 488\n",
       "maps.out:1: expected the label corner of city 1 as two "
       "decimal integers, found '4680000000 488'"},
      {three, "468 489\n",
       "maps.out:1: expected -1 -1 or one of the four label corners of city 1 (Abc), found "
       "'468 489'"},
      {three, "-1 488\n",
       "maps.out:1: expected -1 -1 or one of the four label corners of city 1 (Abc), found "
       "'-1 488'"},
      {three, "501 488\n",
       "maps.out:1: the label of city 1 (Abc) at 501 488: covers the point of city 2 (Bo)"},
      {three, "501 501\n521 496\n",
       "maps.out:2: the label of city 2 (Bo) at 521 496: overlaps the label of city 1 (Abc)"},
      {three, "-1 -1\n-1 -1\n-16 -12\n",
       "maps.out:3: the label of city 3 (C) at -16 -12: off the map"},
  };
  for (const auto& c : cases) {
    loaded l(c.dat, c.out);
    EXPECT_FALSE(l.ok) << c.out;
    // The whole text is compared, so line number, city number, name and the \x escapes of control
    // bytes are all part of what is tested.
    EXPECT_EQ(c.err, l.err) << c.out;
  }
}

// Aaaa's position 1, at 60 88, holds B's point; B's position 1, at 44 76,
// and its position 4, at 61 89, which overlaps Aaaa's 1.
TEST(ResultFile, UnderHideUnlabelledALabelMayCoverOnlyThePointOfACityLeftOff) {
  // Aaaa's label is 40 wide, so position 1 spans 60 to 99 and 88 to 99, with B's point 60 88 on
  // its very corner. B's label is 16 wide, so its position 1 ends at 59 87 and only touches
  // Aaaa's: in that pair the covered point is the sole conflict.
  constexpr const char* ab = "2\n100 100 8 12 Aaaa\n60 88 8 12 B\n";
  // The same two cities in the opposite order, so that the covering label is met both before and
  // after the city whose point it covers.
  constexpr const char* ba = "2\n60 88 8 12 B\n100 100 8 12 Aaaa\n";
  const struct {
    const char* dat;
    const char* out;
    bool hide;
    const char* err;  // "" when the result is valid
  } cases[] = {
      {ab, "60 88\n-1 -1\n", false,
       "maps.out:1: the label of city 1 (Aaaa) at 60 88: covers the point of city 2 (B)"},
      {ab, "60 88\n-1 -1\n", true, ""},
      {ba, "-1 -1\n60 88\n", true, ""},
      // Whichever of the two comes first, the pair is refused at the second.
      {ab, "60 88\n44 76\n", true,
       "maps.out:2: the label of city 2 (B) at 44 76: its point is under the label of city 1 "
       "(Aaaa)"},
      {ba, "44 76\n60 88\n", true,
       "maps.out:2: the label of city 2 (Aaaa) at 60 88: covers the point of city 1 (B)"},
      {ab, "60 88\n61 89\n", true,
       "maps.out:2: the label of city 2 (B) at 61 89: overlaps the label of city 1 (Aaaa)"},
      {"1\n0 0 8 12 C\n", "-16 -12\n", true,
       "maps.out:1: the label of city 1 (C) at -16 -12: off the map"},
  };
  for (const auto& c : cases) {
    result_model model;
    model.hide_unlabelled = c.hide;
    loaded l(c.dat, c.out, model);
    // An empty `err` stands for a valid result, so this one check demands success in those cases
    // and refusal in the others.
    EXPECT_EQ(*c.err == '\0', l.ok) << c.out;
    EXPECT_EQ(c.err, l.err) << c.out;
  }
}

TEST(ResultFile, NamesAFileItCannotRead) {
  std::vector<std::string> names;
  // A valid map without cities, so the failure comes from opening the file and not from its
  // content. The message accordingly has a path but no line number.
  map m("maps", "0\n", &names);
  std::string err;
  EXPECT_FALSE(read_result_file("/nonexistent/maps.out", names, &m, &err));
  EXPECT_EQ("/nonexistent/maps.out: No such file or directory", err);
}
