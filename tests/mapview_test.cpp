// The mapview program as a user runs it, and its picture drawn by a real
// SVG renderer.
#include <gtest/gtest.h>

#include <cstdint>

#include "mapview/name_text.h"
#include "support.h"

namespace {

// Runs MAPVIEW_EXE with `dir` as its working directory, so relative names such as `north` or
// `w.txt` resolve inside the scratch directory. With no base name among the arguments the program
// works on `maps`, which is why several tests write maps.dat and maps.out and pass no name.
outcome mapview(const scratch& dir, const std::vector<std::string>& args = {}) {
  return run_program(MAPVIEW_EXE, args, dir.path);
}

// Puts the example map and the labelling program's result into `dir`.
void put_example(const scratch& dir) {
  write_file(dir.at("maps.dat"), read_file(EXAMPLE_DAT));
  // MAPS_EXE reads maps.dat here and leaves maps.out for mapview to check. A failing ASSERT
  // returns from this helper alone, so the calling test goes on and fails again at its own status
  // check.
  ASSERT_EQ(0, run_program(MAPS_EXE, {}, dir.path).status);
}

// A label is one character cell wider than its name. Harbour is (7 + 1) * 8 = 64 wide and 12 high,
// so above left of 120 300 its corner is 56 288. Mill is 40 wide, so above left of 640 80 gives
// 600 68. The .out texts in the tests below depend on these numbers.
constexpr const char* two = "2\n120 300 8 12 Harbour\n640 80 8 12 Mill\n";

}  // namespace

TEST(Mapview, WritesThePictureAndReportsTheExample) {
  scratch dir;
  put_example(dir);
  const outcome o = mapview(dir);
  EXPECT_EQ(0, o.status) << o.err;
  EXPECT_EQ("", o.err);
  // Percentages are cut, not rounded: 39 of 42 is 92.857, shown as 92.8.
  EXPECT_EQ(0u, o.out.find("maps: 42 cities, 39 placed, 3 unplaced, 92.8% placed\n")) << o.out;
  EXPECT_NE(std::string::npos, o.out.find("\nunplaced city 1 (Ashford) at 6 8, label 64 x 12: "));
  EXPECT_EQ(0u, read_file(dir.at("maps.svg")).find("<?xml"));
}

TEST(Mapview, TakesABaseName) {
  scratch dir;
  write_file(dir.at("north.dat"), two);
  // One line per city in the order of the map; `-1 -1` stands for a city without a label. Line
  // ends may be CRLF, as here, or a bare LF, as in other tests.
  write_file(dir.at("north.out"), "56 288\r\n-1 -1\r\n");
  const outcome o = mapview(dir, {"north"});
  EXPECT_EQ(0, o.status) << o.err;
  EXPECT_EQ(0u, o.out.find("north: 2 cities, 1 placed, 1 unplaced, 50.0% placed\n")) << o.out;
  EXPECT_NE(std::string::npos, read_file(dir.at("north.svg")).find(">Harbour</text>"));

  // There is no maps.dat in this directory, so status 0 also shows that the help is answered
  // without reading a map.
  const outcome help = mapview(dir, {"--help"});
  EXPECT_EQ(0, help.status);
  EXPECT_EQ(
      0u, help.out.find("usage: mapview [--compare OTHER.out] [--weights FILE] [--hide-unlabelled] "
                        "[BASE]\n"));
  // Status 2 stands for a wrong command line, status 1 for files that are missing or wrong.
  const outcome extra = mapview(dir, {"north", "south"});
  EXPECT_EQ(2, extra.status);
  EXPECT_EQ(
      "mapview: expected at most one base name, found 'south' after 'north'; see mapview --help\n",
      extra.err);
}

TEST(Mapview, ShowsTheBaseNameAsNamesAreShown) {
  scratch dir;
  // The escape character with `[2J` clears a terminal. The raw byte must still reach the file
  // system to open the files, while messages and the report show it as the four characters \x1B.
  const std::string base = "n\x1b[2J";
  const outcome missing = mapview(dir, {base});
  EXPECT_EQ(1, missing.status);
  EXPECT_EQ("mapview: n\\x1B[2J.dat: No such file or directory\n", missing.err);

  write_file(dir.at(base + ".dat"), two);
  write_file(dir.at(base + ".out"), "56 288\r\n-1 -2\r\n");
  const outcome bad = mapview(dir, {base});
  EXPECT_EQ(1, bad.status);
  EXPECT_EQ(0u, bad.err.find("mapview: n\\x1B[2J.out:2: expected -1 -1 or ")) << bad.err;

  write_file(dir.at(base + ".out"), "56 288\r\n-1 -1\r\n");
  const outcome o = mapview(dir, {base});
  EXPECT_EQ(0, o.status) << o.err;
  EXPECT_EQ(0u, o.out.find("n\\x1B[2J: 2 cities, 1 placed")) << o.out;
}

// Four cities with the longest names a map keeps around a crowd of short
// ones whose report names them again and again.
TEST(Mapview, LongNamesKeepTheReportAndThePictureSmall) {
  // Each of these bytes grows when shown: to four characters in the report and to eight,
  // `&#xFFFD;`, in XML. One full name would take 262144 characters in the report and 524288 in the
  // picture.
  const std::string long_name(65536, '\x01');
  std::string dat = "44\n";
  for (const char* at : {"499 499", "499 501", "501 499", "501 501"})
    dat += std::string(at) + " 8 12 " + long_name + "\n";
  // The forty points coincide, and the four long names stand one unit off them diagonally, so
  // their labels and points get in the way of the crowd.
  for (int i = 0; i < 40; ++i) dat += "500 500 8 12 a\n";
  scratch dir;
  write_file(dir.at("maps.dat"), dat);
  ASSERT_EQ(0, run_program(MAPS_EXE, {}, dir.path).status);

  const outcome o = run_program(MAPVIEW_EXE, {}, dir.path, {.timeout_ms = 20000});
  EXPECT_EQ(0, o.status) << o.err;
  // The map is about 262800 bytes, so two uncut mentions of a long name would already break this
  // limit, and a single one would break that of the picture.
  EXPECT_LT(o.out.size(), dat.size());
  EXPECT_LT(read_file(dir.at("maps.svg")).size(), dat.size());
  std::string shown;
  // The limit counts characters of the name, not of its escaped form, so the shown text is four
  // times as long before the cut mark.
  for (std::size_t k = 0; k < longest_shown_name; ++k) shown += "\\x01";
  EXPECT_NE(std::string::npos, o.out.find("covers the point of city 1 (" + shown + "\u2026)"));
}

TEST(Mapview, RefusesBadFilesAndKeepsTheOldPicture) {
  const struct {
    // nullptr leaves the file out altogether, unlike an empty string, which writes an empty file.
    const char* dat;
    const char* out;
    // The whole of stderr, compared exactly. In the second case the empty maps.out would be wrong
    // too, so the message about maps.dat also pins that the map is judged first.
    const char* err;
  } cases[] = {
      {nullptr, "-1 -1\n", "mapview: maps.dat: No such file or directory\n"},
      {"2\n120 300 8 12 Harbour\n", "",
       "mapview: maps.dat:2: expected the x of city 2, found the end of the file\n"},
      {two, nullptr, "mapview: maps.out: No such file or directory\n"},
      {two, "56 288\n",
       "mapview: maps.out:2: expected the label corner of city 2 of 2, found the end of the "
       "file\n"},
      {two, "56 288\n-1 -1\n-1 -1\n",
       "mapview: maps.out:3: expected the end of the file after 2 cities, found '-1 -1'\n"},
  };
  for (const auto& c : cases) {
    scratch dir;
    if (c.dat != nullptr) write_file(dir.at("maps.dat"), c.dat);
    if (c.out != nullptr) write_file(dir.at("maps.out"), c.out);
    // An earlier picture must survive a failed run, so the program has to finish checking its
    // input before it opens the picture for writing.
    write_file(dir.at("maps.svg"), "old picture");
    const outcome o = mapview(dir);
    EXPECT_EQ(1, o.status) << c.err;
    EXPECT_EQ(c.err, o.err);
    EXPECT_EQ("", o.out);
    EXPECT_EQ("old picture", read_file(dir.at("maps.svg")));
  }
}

TEST(Mapview, PictureRendersWithRsvg) {
  if (!on_path("rsvg-convert"))
    GTEST_SKIP() << "rsvg-convert (Debian's librsvg2-bin) is not installed";
  scratch dir;
  put_example(dir);
  ASSERT_EQ(0, mapview(dir).status);
  ASSERT_EQ(0, run_program("rsvg-convert", {"maps.svg", "-o", "maps.png"}, dir.path).status);

  // The width and height stand big-endian in the IHDR chunk, after the
  // signature and the chunk's length and type.
  const std::string bytes = read_file(dir.at("maps.png"));
  // Eight bytes of signature, four of length, four of type, then width at 16 and height at 20,
  // four bytes each: 24 in all. Without this check be32 could read past the end of a short file.
  ASSERT_GE(bytes.size(), 24u);
  ASSERT_EQ(0, bytes.compare(0, 8, "\x89PNG\r\n\x1a\n"));
  const auto be32 = [&](std::size_t at) {
    uint32_t v = 0;
    // The shift binds tighter than the `|`. The cast keeps a byte of 0x80 or more from being
    // sign-extended over the bytes already gathered. For the width, 00 00 04 60 gives 4 * 256 + 96
    // = 1120.
    for (std::size_t k = 0; k < 4; ++k) v = v << 8 | static_cast<unsigned char>(bytes[at + k]);
    return v;
  };
  EXPECT_EQ(1120u, be32(16));
  EXPECT_EQ(1100u, be32(20));

#ifdef MAPVIEW_PNG
  std::string pixels;
  ASSERT_TRUE(png_pixels(bytes, &pixels));
  // The example draws some 12000 dark pixels (frame, dots, names) and 300
  // red ones (the rings of its three unplaced labels); a blank picture none.
  std::size_t dark = 0, red = 0;
  // Three bytes make one pixel: red, green, blue. Testing `k + 2` against the size keeps the last
  // read inside the string and also copes with an empty one.
  for (std::size_t k = 0; k + 2 < pixels.size(); k += 3) {
    const int r = static_cast<unsigned char>(pixels[k]);
    const int g = static_cast<unsigned char>(pixels[k + 1]);
    const int b = static_cast<unsigned char>(pixels[k + 2]);
    // The two classes cannot overlap, as dark needs red below 64 and red needs it above 200.
    // Blended edge pixels may fall into neither, so the limits below lie well under the counts
    // given above.
    if (r < 64 && g < 64 && b < 64) ++dark;
    if (r > 200 && g < 64 && b < 64) ++red;
  }
  EXPECT_GT(dark, 5000u);
  EXPECT_GT(red, 100u);
#else
  GTEST_SKIP() << "libpng was not found at build time; only the PNG's size was checked";
#endif
}

TEST(Mapview, ComparesWithAnotherResult) {
  scratch dir;
  write_file(dir.at("north.dat"), two);
  write_file(dir.at("north.out"), "56 288\r\n-1 -1\r\n");
  // The reverse of north.out: Harbour has no label and Mill has one. Hence one city gained, one
  // lost, and none labelled in both that could have moved.
  write_file(dir.at("before.out"), "-1 -1\n600 68\n");
  // `--compare` takes a path with its extension, whereas the base name goes without one.
  const outcome o = mapview(dir, {"--compare", "before.out", "north"});
  EXPECT_EQ(0, o.status) << o.err;
  EXPECT_EQ(0u, o.out.find("north: 2 cities, 1 placed, 1 unplaced, 50.0% placed\n"
                           "compared with before.out: 1 gained, 1 lost, 0 moved\n"))
      << o.out;
  EXPECT_NE(std::string::npos, o.out.find("\ngained city 1 (Harbour): 1 above left, unplaced in "
                                          "before.out\nlost city 2 (Mill): unplaced, 1 above "
                                          "left in before.out\n"))
      << o.out;
  EXPECT_NE(std::string::npos, read_file(dir.at("north.html")).find("compared with before.out"));

  // The other result is read as strictly as BASE.out, and nothing is
  // written when it is wrong.
  write_file(dir.at("bad\x01.out"), "-1 -1\n");
  // Replaces the picture the successful run above has just written, so that a new write would
  // show.
  write_file(dir.at("north.svg"), "old picture");
  // The option may also follow the base name and carry its value after `=`.
  const outcome bad = mapview(dir, {"north", "--compare=bad\x01.out"});
  EXPECT_EQ(1, bad.status);
  EXPECT_EQ(
      "mapview: bad\\x01.out:2: expected the label corner of city 2 of 2, found the end of "
      "the file\n",
      bad.err);
  EXPECT_EQ("old picture", read_file(dir.at("north.svg")));
  // A missing value and an empty one are both errors of the command line.
  EXPECT_EQ(2, mapview(dir, {"--compare"}).status);
  EXPECT_EQ(2, mapview(dir, {"--compare="}).status);
}

// Aaaa's label covers B's point: a placement only where B is left off.
// B's positions 1-3 are otherwise free, its position 4 overlaps Aaaa's
// label; the other result labels B alone.
TEST(Mapview, JudgesAndShowsAResultUnderWeightsAndHideUnlabelled) {
  scratch dir;
  write_file(dir.at("maps.dat"), "3\n100 100 8 12 Aaaa\n60 88 8 12 B\n500 500 8 12 C\n");
  // Aaaa is 5 * 8 = 40 wide, so above left of 100 100 its corner is 60 88, exactly B's point. C,
  // 16 wide, gets 484 488.
  write_file(dir.at("maps.out"), "60 88\r\n-1 -1\r\n484 488\r\n");
  // Weights go by the order of the cities and may be spread over lines in any way; they sum to
  // 999.
  write_file(dir.at("w.txt"), "600 300\r\n99\n");
  write_file(dir.at("other.out"), "-1 -1\n44 76\n-1 -1\n");

  // Weights alone do not change the rules: B's point still blocks labels although B has none, so
  // the same maps.out is refused here and accepted below.
  const outcome plain = mapview(dir, {"--weights", "w.txt"});
  EXPECT_EQ(1, plain.status);
  EXPECT_EQ(
      "mapview: maps.out:1: the label of city 1 (Aaaa) at 60 88: covers the point of city 2 "
      "(B)\n",
      plain.err);

  const outcome o =
      mapview(dir, {"--hide-unlabelled", "--weights=w.txt", "--compare", "other.out"});
  EXPECT_EQ(0, o.status) << o.err;
  const std::string under = "its point is under the label of city 1 (Aaaa)";
  // Placed are 600 + 99 = 699 of 999, which is 69.97 and is cut to 69.9; likewise 2 of 3 gives
  // 66.6. The other result labels B alone, so Aaaa and C are gained with 699 and B is lost with
  // 300.
  EXPECT_EQ(
      "maps: 3 cities, 2 placed, 1 left off, 66.6% placed, weight 699 of 999 placed (69.9%)\n"
      "compared with other.out: 2 gained (weight 699), 1 lost (weight 300), 0 moved\n"
      "left off city 2 (B) at 60 88, weight 300, label 16 x 12: 1 above left: " +
          under + "; 2 below left: " + under + "; 3 above right: " + under +
          "; 4 below right: overlaps the label of city 1 (Aaaa)\n"
          "gained city 1 (Aaaa), weight 600: 1 above left, left off in other.out\n"
          "lost city 2 (B), weight 300: left off, 1 above left in other.out\n"
          "gained city 3 (C), weight 99: 1 above left, left off in other.out\n",
      o.out);
  const std::string picture = read_file(dir.at("maps.svg"));
  // The mark sits half a unit beyond the integer point 60 88 on both axes.
  EXPECT_NE(std::string::npos, picture.find("<circle class=\"left-off\" cx=\"60.5\" cy=\"88.5\""));
  // A city left off is allowed under this model, so nothing in the picture may be drawn in the red
  // of unplaced labels.
  EXPECT_EQ(std::string::npos, picture.find("red"));
  const std::string html = read_file(dir.at("maps.html"));
  EXPECT_NE(std::string::npos, html.find("weight 699 of 999 placed (69.9%)"));
  EXPECT_NE(std::string::npos, html.find("\"hide\":true,\"weighted\":true"));

  // Without weights the report gives none; the other result is judged
  // under the same model.
  const outcome unweighted = mapview(dir, {"--hide-unlabelled"});
  EXPECT_EQ(0, unweighted.status) << unweighted.err;
  EXPECT_EQ(0u, unweighted.out.find("maps: 3 cities, 2 placed, 1 left off, 66.6% placed\n"
                                    "left off city 2 (B) at 60 88, label 16 x 12: "))
      << unweighted.out;
  write_file(dir.at("other.out"), "60 88\n44 76\n-1 -1\n");
  const outcome bad = mapview(dir, {"--hide-unlabelled", "--compare", "other.out"});
  EXPECT_EQ(1, bad.status);
  EXPECT_EQ("mapview: other.out:2: the label of city 2 (B) at 44 76: " + under + "\n", bad.err);
}

TEST(Mapview, RefusesABadWeightsFileAndKeepsThePictureAndThePage) {
  // The part of the message shared by the cases with a missing or unfit weight; what was found
  // follows it.
  const std::string needs = "a whole number from 0 to 1000000000, found ";
  const struct {
    const char* weights;  // the file w.txt; none when nullptr
    std::vector<std::string> args;
    // 1 when the weights file is at fault, 2 when the command line is.
    int status;
    std::string err;
  } cases[] = {
      {nullptr, {"--weights", "w.txt"}, 1, "mapview: w.txt: No such file or directory\n"},
      {"1 2",
       {"--weights", "w.txt"},
       1,
       "mapview: w.txt:1: expected the weight of city 3 of 3, " + needs + "the end of the file\n"},
      {"1 2 3\n4\n",
       {"--weights", "w.txt", "--hide-unlabelled"},
       1,
       "mapview: w.txt:2: expected the end of the file after 3 weights, found '4'\n"},
      {"1 -2 3",
       {"--weights", "w.txt"},
       1,
       "mapview: w.txt:1: expected the weight of city 2 of 3, " + needs + "'-2'\n"},
      {"1 1000000001 3",
       {"--weights", "w.txt"},
       1,
       "mapview: w.txt:1: expected the weight of city 2 of 3, " + needs + "'1000000001'\n"},
      {"1 2 3",
       {"--weights="},
       2,
       "mapview: --weights needs the path of a file of weights, found ''; see mapview --help\n"},
      {"1 2 3",
       {"--hide-unlabelled=yes"},
       2,
       "mapview: --hide-unlabelled takes no value, found 'yes'; see mapview --help\n"},
  };
  for (const auto& c : cases) {
    scratch dir;
    write_file(dir.at("maps.dat"), "3\n100 100 8 12 A\n300 300 8 12 B\n500 500 8 12 C\n");
    // A valid result with or without `--hide-unlabelled`: the two labels are far from the other
    // points and C has none. Whatever fails is therefore due to the weights or the arguments.
    write_file(dir.at("maps.out"), "84 88\n284 288\n-1 -1\n");
    if (c.weights != nullptr) write_file(dir.at("w.txt"), c.weights);
    write_file(dir.at("maps.svg"), "old picture");
    write_file(dir.at("maps.html"), "old page");
    const outcome o = mapview(dir, c.args);
    EXPECT_EQ(c.status, o.status) << c.err;
    EXPECT_EQ(c.err, o.err);
    EXPECT_EQ("", o.out);
    // Both outputs must be untouched, so the weights have to be checked before either one is
    // written.
    EXPECT_EQ("old picture", read_file(dir.at("maps.svg")));
    EXPECT_EQ("old page", read_file(dir.at("maps.html")));
  }
}
