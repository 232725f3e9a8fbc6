#include "mapview/svg.h"

#include <gtest/gtest.h>

#include "mapview/result_file.h"
#include "support.h"

namespace {

// Three placed labels (one of a city off the map), two unplaced on the map,
// and names that need escaping: & < > " ', Latin-1 and control bytes.
constexpr const char* dat =
    "5\n930 95 8 12 &\n905 110 8 12 \xE9\n960 100 8 12 <\x01\x85>\n500 500 8 12 \"'\n"
    "-1 500 8 12 W\n";
constexpr const char* out = "914 83\n906 98\n-1 -1\n-1 -1\n0 488\n";

std::string picture(const result_model& model = {}) {
  std::vector<std::string> names;
  map m("maps", dat, &names);
  std::string err;
  EXPECT_TRUE(read_result(out, "maps.out", names, &m, &err, model)) << err;
  return svg(describe(m, names, "maps", model));
}

}  // namespace

TEST(Svg, HoldsOnlyAsciiTextAndEscapedNames) {
  const std::string s = picture();
  for (char b : s) {
    // A plain char may be signed, and 0xE9 would then be negative.
    const auto c = static_cast<unsigned char>(b);
    ASSERT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7f)) << "byte " << int{c};
  }
  EXPECT_NE(std::string::npos, s.find(">&amp;</text>"));
  EXPECT_NE(std::string::npos, s.find(">&#233;</text>"));
  // Bytes 0x01 and 0x85 each become the replacement character.
  EXPECT_NE(std::string::npos, s.find(">&lt;&#xFFFD;&#xFFFD;&gt;</text>"));
  EXPECT_NE(std::string::npos, s.find(">&quot;&#39;</text>"));
}

TEST(Svg, IsWellFormedWithOneMarkPerLabel) {
  if (!on_path("xmllint")) GTEST_SKIP() << "xmllint (Debian's libxml2-utils) is not installed";
  scratch dir;
  write_file(dir.at("maps.svg"), picture());
  ASSERT_EQ(0, run_program("xmllint", {"--noout", "--nonet", "maps.svg"}, dir.path).status);

  const auto count = [&](const std::string& xpath) {
    std::string n =
        run_program("xmllint", {"--nonet", "--xpath", "count(" + xpath + ")", "maps.svg"}, dir.path)
            .out;
    if (!n.empty() && n.back() == '\n') n.pop_back();
    return n;
  };
  EXPECT_EQ("3", count("//*[local-name()='rect'][@class='label']"));
  EXPECT_EQ("2", count("//*[local-name()='circle'][@class='unplaced'][@stroke='red']"));
  // A dot for every city but W, whose point is off the map.
  EXPECT_EQ("4", count("//*[local-name()='circle'][not(@class)]"));
  EXPECT_EQ("0", count("//*[local-name()='script'] | //@*[starts-with(local-name(), 'on')]"));

  // Left off the map, the two unplaced cities have no dot and no red ring.
  write_file(dir.at("maps.svg"), picture({.hide_unlabelled = true}));
  ASSERT_EQ(0, run_program("xmllint", {"--noout", "--nonet", "maps.svg"}, dir.path).status);
  EXPECT_EQ("3", count("//*[local-name()='rect'][@class='label']"));
  EXPECT_EQ("0", count("//*[local-name()='circle'][@stroke='red']"));
  EXPECT_EQ("2", count("//*[local-name()='circle'][@class='left-off'][@stroke-dasharray]"));
  EXPECT_EQ("2", count("//*[local-name()='circle'][not(@class)]"));
}

// The smaller bound wins: for 16 by 30, 16 / 1.2 is about 13.3, below 0.85 * 30 = 25.5. A side of
// 0 gives size 0.
TEST(Svg, FontSizeFitsTheLabel) {
  const struct {
    int w, h;
    std::size_t length;
    double want;
  } cases[] = {
      {40, 12, 4, 0.85 * 12},  // the height decides
      {16, 30, 1, 16 / 1.2},   // the width decides
      {0, 12, 3, 0},
      {24, 0, 2, 0},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(c.want, label_font_size(c.w, c.h, c.length)) << c.w << " x " << c.h;
  }
}
