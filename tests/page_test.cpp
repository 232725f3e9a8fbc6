// The page mapview writes: its data block and, opened in headless Chromium
// by tests/browser/page_driver.mjs, what a reader sees and can do in it.
#include "mapview/page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>

#include "mapview/name_text.h"
#include "mapview/result_file.h"
#include "support.h"

namespace {

// What the driver saw after one step.
struct seen {
  std::string step;
  std::vector<std::string> panel;  // the panel's lines, none while it is hidden
  std::string found;               // the search's answer
  std::map<std::string, double> drawn;
  double scale = 0, ox = 0, oy = 0;  // the view: pixels per unit, the map's origin
  // The boxes of the header ("bar"), the panel and the Fit button: x, y,
  // width, height in the window.
  std::map<std::string, std::array<double, 4>> boxes;
  // After "aria": the accessibility tree's lines, each live region's
  // politeness by id, and the colour of each kind of change in the panel.
  std::vector<std::string> aria;
  std::map<std::string, std::string> live, colours;
};

struct browsing {
  outcome run;
  std::string title, compare;
  // With JavaScript off: the lines the page shows and how many of its
  // controls can be seen.
  std::vector<std::string> text;
  int controls = -1;
  std::vector<seen> steps;
  std::vector<std::string> errors, dialogs;
};

// A browser the page is tested in, driven by page_driver.mjs, which finds it.
struct browser {
  const char* name;                     // as the tests' names give it
  const char* driver_option = nullptr;  // what tells page_driver.mjs to use it
  bool taps = false;                    // whether the driver can touch in it
  bool prints = false;                  // whether the driver can print in it
  bool turns_scripts_off = false;       // whether the driver can open a page with JavaScript off
};
const browser browsers[] = {
    {.name = "Chromium", .taps = true, .prints = true, .turns_scripts_off = true},
    {.name = "Firefox", .driver_option = "--firefox"},
};

// The driver's command line for `in`, to which the rest is added.
std::vector<std::string> driver_for(const browser& in) {
  std::vector<std::string> args = {BROWSER_DIR "/page_driver.mjs"};
  if (in.driver_option != nullptr) args.push_back(in.driver_option);
  return args;
}

// Why the page cannot be opened in `in` on this machine, or "".
std::string no_browser(const browser& in) {
  if (!on_path("node")) return "node (Debian's nodejs) is not installed";
  if (!std::filesystem::exists(BROWSER_DIR "/node_modules/playwright-core/package.json"))
    return "playwright-core is not installed in tests/browser (run ./install-deps)";
  std::vector<std::string> args = driver_for(in);
  args.push_back("--missing");
  const outcome o = run_program("node", args, BROWSER_DIR, {.timeout_ms = 60000});
  EXPECT_EQ(0, o.status) << o.err;
  return o.out;
}

// Opens `html` in `in` and takes `steps` (see page_driver.mjs).
browsing browse(const browser& in, const std::string& html, const std::vector<std::string>& steps) {
  std::vector<std::string> args = driver_for(in);
  args.push_back(html);
  args.insert(args.end(), steps.begin(), steps.end());
  browsing b;
  b.run = run_program("node", args, BROWSER_DIR, {.timeout_ms = 120000});
  std::istringstream lines(b.run.out);
  std::string line;
  while (std::getline(lines, line)) {
    const std::size_t tab = line.find('\t');
    const std::string key = line.substr(0, tab);
    const std::string value = tab == std::string::npos ? "" : line.substr(tab + 1);
    if (key == "title") {
      b.title = value;
    } else if (key == "compare") {
      b.compare = value;
    } else if (key == "error") {
      b.errors.push_back(value);
    } else if (key == "dialog") {
      b.dialogs.push_back(value);
    } else if (key == "text") {
      b.text.push_back(value);
    } else if (key == "controls") {
      b.controls = std::stoi(value);
    } else if (key == "step") {
      b.steps.emplace_back();
      b.steps.back().step = value;
    } else if (b.steps.empty()) {
      ADD_FAILURE() << "before the first step: " << line;
    } else if (key == "panel") {
      b.steps.back().panel.push_back(value);
    } else if (key == "found") {
      b.steps.back().found = value;
    } else if (key == "drawn") {
      std::istringstream in(value);
      std::string name;
      double v;
      while (in >> name >> v) b.steps.back().drawn[name] = v;
    } else if (key == "aria") {
      b.steps.back().aria.push_back(value);
    } else if (key == "live" || key == "colour") {
      const std::size_t space = value.find(' ');
      (key == "live" ? b.steps.back().live : b.steps.back().colours)[value.substr(0, space)] =
          value.substr(space + 1);
    } else if (key == "box") {
      std::istringstream in(value);
      std::string id;
      std::array<double, 4> box{};
      in >> id >> box[0] >> box[1] >> box[2] >> box[3];
      b.steps.back().boxes[id] = box;
    } else if (key == "view") {
      std::istringstream(value) >> b.steps.back().scale >> b.steps.back().ox >> b.steps.back().oy;
    }
  }
  return b;
}

// Runs the labelling program and mapview on `dat` in `dir`; the report.
std::string result_in(const scratch& dir, const std::string& dat) {
  write_file(dir.at("maps.dat"), dat);
  EXPECT_EQ(0, run_program(MAPS_EXE, {}, dir.path).status);
  const outcome o = run_program(MAPVIEW_EXE, {}, dir.path);
  EXPECT_EQ(0, o.status) << o.err;
  return o.out;
}

// The lines of `text`.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The panel an unplaced city's report line describes: "unplaced city K
// (NAME) at X Y, label W x H: 1 ...; 2 ...; 3 ...; 4 ..." is the panel's
// "city K (NAME)", "at X Y, label W x H", "unplaced" and one line for each
// position; the same with "left off" for a city left off. Names hold
// neither ": " nor "; " here.
std::vector<std::string> panel_of(const std::string& report_line,
                                  const std::string& unplaced = "unplaced") {
  const std::string rest = report_line.substr(unplaced.size() + 1);
  const std::size_t at = rest.find(") at ") + 1, colon = rest.find(": ");
  std::vector<std::string> panel = {rest.substr(0, at), rest.substr(at + 1, colon - at - 1),
                                    unplaced};
  std::string positions = rest.substr(colon + 2);
  for (std::size_t end; (end = positions.find("; ")) != std::string::npos;) {
    panel.push_back(positions.substr(0, end));
    positions.erase(0, end + 2);
  }
  panel.push_back(positions);
  return panel;
}

// The pixels of `rgb`, an image `width` pixels wide (as png_pixels() gives
// it), in the box [x0, x1) x [y0, y1), clipped to the image.
std::string crop(const std::string& rgb, int width, int x0, int y0, int x1, int y1) {
  const int height = static_cast<int>(rgb.size() / 3) / width;
  std::string out;
  for (int y = std::max(0, y0); y < std::min(height, y1); ++y) {
    for (int x = std::max(0, x0); x < std::min(width, x1); ++x)
      out += rgb.substr(3 * (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                             static_cast<std::size_t>(x)),
                        3);
  }
  return out;
}

// How many pixels of `rgb` are red, or red blended with white as small
// text and thin lines are: red exceeding green and blue by 60.
std::size_t red_pixels(const std::string& rgb) {
  std::size_t red = 0;
  for (std::size_t k = 0; k + 2 < rgb.size(); k += 3) {
    const int r = static_cast<unsigned char>(rgb[k]), g = static_cast<unsigned char>(rgb[k + 1]),
              b = static_cast<unsigned char>(rgb[k + 2]);
    red += r > g + 60 && r > b + 60 ? 1 : 0;
  }
  return red;
}

// The tests in a browser run in each of `browsers`, and are skipped, saying
// why, where it cannot be opened.
class PageInBrowser : public testing::TestWithParam<browser> {
 protected:
  void SetUp() override {
    const std::string why = no_browser(GetParam());
    if (!why.empty()) GTEST_SKIP() << "no browser: " << why;
  }
  browsing browse(const std::string& html, const std::vector<std::string>& steps) const {
    return ::browse(GetParam(), html, steps);
  }
};

}  // namespace

TEST(Page, EscapesJsonForAScriptElement) {
  const struct {
    const char* text;
    const char* want;
  } cases[] = {
      {"Harbour", "\"Harbour\""},
      {"\"\\", "\"\\\"\\\\\""},
      {"</script><!--", "\"\\u003c/script\\u003e\\u003c!--\""},
      {"a&b", "\"a\\u0026b\""},
      {"\n\t\x01\x1f", "\"\\u000a\\u0009\\u0001\\u001f\""},
      {"Z\xC3\xA9rich\xE2\x80\xA6", "\"Z\xC3\xA9rich\xE2\x80\xA6\""},
      {"\xE2\x80\xA8|\xE2\x80\xA9", "\"\\u2028|\\u2029\""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.want, json_string(c.text)) << c.text;
}

TEST(Page, EncodesBase64) {
  const struct {
    std::string bytes;
    const char* want;
  } cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {std::string("\0\xff\xfe\x80", 4), "AP/+gA=="},
  };
  for (const auto& c : cases) EXPECT_EQ(c.want, base64(c.bytes)) << c.want;
}

// However a name reads, the page holds exactly its own two script elements,
// and its data no '<' at all.
TEST(Page, NamesCannotEndTheDataBlock) {
  const std::string dat =
      "3\n100 100 8 12 </script><script>alert(1)</script>\n300 300 8 12 <!--<script>\n"
      "500 500 8 12 \xE2\x80\xA8\n";
  std::vector<std::string> names;
  map m("maps", dat, &names);
  std::string err;
  ASSERT_TRUE(read_result("-1 -1\n-1 -1\n-1 -1\n", "maps.out", names, &m, &err)) << err;
  const std::string html = page(describe(m, names, "</script>"));

  std::size_t scripts = 0;
  for (std::size_t at = 0; (at = html.find("<script", at)) != std::string::npos; ++at) ++scripts;
  EXPECT_EQ(2u, scripts);
  const std::string open = "<script type=\"application/json\" id=\"data\">";
  const std::size_t from = html.find(open) + open.size();
  const std::string data = html.substr(from, html.find("</script>", from) - from);
  EXPECT_EQ(std::string::npos, data.find('<'));
  EXPECT_NE(std::string::npos, data.find("\\u003c/script\\u003e\\u003cscript\\u003ealert(1)"));
  EXPECT_NE(std::string::npos, html.find("script-src 'sha256-"));
  EXPECT_NE(std::string::npos, html.find("default-src 'none'"));
}

// The example at its counts, every unplaced city's panel as its report
// line gives it, and a placed one's from its point, its label and its corner.
TEST_P(PageInBrowser, PointingShowsWhatTheReportSays) {
  scratch dir;
  const std::vector<std::string> report = lines_of(result_in(dir, read_file(EXAMPLE_DAT)));
  // The mouse, and a tap where the driver can touch.
  std::vector<std::string> ways = {"point "};
  if (GetParam().taps) ways.push_back("tap ");
  std::vector<std::string> steps;
  std::vector<std::vector<std::string>> want;
  for (const std::string& line : report) {
    if (line.rfind("unplaced city ", 0) != 0) continue;
    const std::string number = line.substr(14, line.find(' ', 14) - 14);
    for (const std::string& how : ways) {
      steps.push_back(how + number);
      want.push_back(panel_of(line));
    }
  }
  ASSERT_EQ(3 * ways.size(), steps.size());
  // Brackwater, at 58 40 with a name of 10 characters 8 by 12, is placed
  // at 59 28 (maps.out's second line): above right.
  ASSERT_EQ("59 28", lines_of(read_file(dir.at("maps.out")))[1].substr(0, 5));
  const std::vector<std::string> brackwater = {"city 2 (Brackwater)", "at 58 40, label 88 x 12",
                                               "placed at 3 above right, corner 59 28"};
  ways.push_back("label ");
  for (const std::string& how : ways) {
    steps.push_back(how + "2");
    want.push_back(brackwater);
  }

  const browsing b = browse(dir.at("maps.html"), steps);
  ASSERT_EQ(0, b.run.status) << b.run.err;
  EXPECT_EQ(report[0], b.title);
  EXPECT_EQ("", b.compare);
  ASSERT_EQ(steps.size(), b.steps.size());
  for (std::size_t k = 0; k < steps.size(); ++k) EXPECT_EQ(want[k], b.steps[k].panel) << steps[k];
  const seen& last = b.steps.back();
  EXPECT_EQ(39, last.drawn.at("labels"));
  EXPECT_EQ(3, last.drawn.at("rings"));
  EXPECT_EQ(42, last.drawn.at("dots"));
  // Every placed label's name; of the unplaced, only Ashford's has room
  // beside its point in the crowded corner.
  EXPECT_EQ(39, last.drawn.at("names"));
  EXPECT_EQ(1, last.drawn.at("beside"));
  EXPECT_EQ(std::vector<std::string>{}, b.errors);
  EXPECT_EQ(std::vector<std::string>{}, b.dialogs);
}

TEST_P(PageInBrowser, FindsZoomsPansAndFilters) {
  scratch dir;
  result_in(dir, read_file(EXAMPLE_DAT));
  const browsing b = browse(dir.at("maps.html"), {"key +",
                                                  "key -",
                                                  "wheel -300",
                                                  "key ArrowLeft",
                                                  "key ArrowUp",
                                                  "drag 50 20",
                                                  "check fit",
                                                  "check zoom-in",
                                                  "check zoom-out",
                                                  "find Juniper",
                                                  "find 2",
                                                  "find ford",
                                                  "find ford",
                                                  "find zzz",
                                                  "find ford",
                                                  "key Escape",
                                                  "check only-unplaced",
                                                  "find ford",
                                                  "find 2",
                                                  "point 2",
                                                  "point 10"});
  ASSERT_EQ(0, b.run.status) << b.run.err;
  ASSERT_EQ(21u, b.steps.size());
  const auto& s = b.steps;
  const double fit = s[1].scale;

  EXPECT_NEAR(1.5 * fit, s[0].scale, 1e-3);  // + zooms in by half, - back
  EXPECT_GT(s[2].scale, 1.5 * fit);          // the wheel, towards the reader
  EXPECT_NEAR(s[2].ox + 80, s[3].ox, 1e-3);  // arrows move the map a step
  EXPECT_NEAR(s[3].oy + 80, s[4].oy, 1e-3);
  EXPECT_NEAR(s[4].ox + 50, s[5].ox, 1e-3);  // dragging moves it with the mouse
  EXPECT_NEAR(s[4].oy + 20, s[5].oy, 1e-3);
  EXPECT_NEAR(fit, s[6].scale, 1e-3);  // fit shows the whole map again
  EXPECT_NEAR(s[1].ox, s[6].ox, 1e-3);
  EXPECT_NEAR(1.5 * fit, s[7].scale, 1e-3);
  EXPECT_NEAR(fit, s[8].scale, 1e-3);

  // Found by name, the city is centred and the map zoomed to read it.
  EXPECT_EQ("1 of 1", s[9].found);
  ASSERT_FALSE(s[9].panel.empty());
  EXPECT_EQ("city 10 (Juniper)", s[9].panel[0]);
  EXPECT_GT(s[9].scale, fit);
  EXPECT_NEAR(640, s[9].ox + 105.5 * s[9].scale, 1);
  // By number; then the next name that holds the text at each Enter.
  ASSERT_FALSE(s[10].panel.empty());
  EXPECT_EQ("city 2 (Brackwater)", s[10].panel[0]);
  EXPECT_EQ("1 of 3", s[11].found);  // Ashford, Ivelford, Orford
  EXPECT_EQ("city 1 (Ashford)", s[11].panel.at(0));
  EXPECT_EQ("2 of 3", s[12].found);
  // No city found: nothing selected. Esc in the box closes the panel and
  // clears the count, and the next search starts again.
  EXPECT_EQ("no city", s[13].found);
  EXPECT_TRUE(s[13].panel.empty());
  EXPECT_EQ("1 of 3", s[14].found);
  EXPECT_EQ("", s[15].found);
  EXPECT_TRUE(s[15].panel.empty());

  // Only the unplaced: no label drawn, a placed city's point not found,
  // and a search finds only what is shown.
  EXPECT_EQ(0, s[16].drawn.at("labels"));
  EXPECT_EQ(3, s[16].drawn.at("rings"));
  EXPECT_EQ(3, s[16].drawn.at("dots"));
  EXPECT_EQ("1 of 1", s[17].found);
  EXPECT_EQ("city 1 (Ashford)", s[17].panel.at(0));
  EXPECT_EQ("no city", s[18].found);
  EXPECT_TRUE(s[18].panel.empty());
  EXPECT_TRUE(s[19].panel.empty());
  ASSERT_FALSE(s[20].panel.empty());
  EXPECT_EQ("city 10 (Juniper)", s[20].panel[0]);
  EXPECT_EQ(std::vector<std::string>{}, b.errors);
}

// A search moves the view and draws the map there: Juniper's red ring is
// under the halo that marks it, where the map at Fit has none.
TEST_P(PageInBrowser, SearchDrawsTheMapWhereItMoved) {
  scratch dir;
  result_in(dir, read_file(EXAMPLE_DAT));
  const browsing b = browse(dir.at("maps.html"), {"shot " + dir.at("fit.png"), "find Juniper",
                                                  "shot " + dir.at("found.png")});
  ASSERT_EQ(0, b.run.status) << b.run.err;
  ASSERT_EQ(3u, b.steps.size());
  const seen& found = b.steps[2];
  EXPECT_GT(found.drawn.at("frames"), b.steps[0].drawn.at("frames"));
  std::string fit, now;
  if (!png_pixels(read_file(dir.at("fit.png")), &fit) ||
      !png_pixels(read_file(dir.at("found.png")), &now))
    GTEST_SKIP() << "libpng was not found at build time: the screenshots' pixels were not read";
  // Juniper's point is 105 20; the ring, #ff0000, is 3 to 14 pixels round
  // it (the outlines of its refused positions above the map are #cc0000).
  const int x = static_cast<int>(found.ox + 105.5 * found.scale);
  const int y = static_cast<int>(found.oy + 20.5 * found.scale);
  const auto red_near = [&](const std::string& rgb) {
    return pixels_near(crop(rgb, 1280, x - 16, y - 16, x + 17, y + 17), 0xff0000, 30);
  };
  EXPECT_EQ(0u, red_near(fit));
  EXPECT_GT(red_near(now), 20u);
  EXPECT_EQ(std::vector<std::string>{}, b.errors);
}

// The placed labels come first: an unplaced city's name goes beside its
// point only where it covers no placed label and no other point, and is
// never drawn larger than a placed one. Here Uu's name has no room (Pp's
// label and point on its right, Qq's point on its left); Vv's has.
constexpr const char* crowded_names =
    "4\n500 500 8 12 Uuuuuu\n520 500 8 12 Pp\n485 500 8 12 Qq\n100 800 8 12 Vv\n";
constexpr const char* crowded_result = "-1 -1\n521 501\n461 501\n-1 -1\n";

TEST_P(PageInBrowser, UnplacedNamesNeverCoverPlacedLabels) {
  scratch dir;
  write_file(dir.at("maps.dat"), crowded_names);
  write_file(dir.at("maps.out"), crowded_result);
  const outcome o = run_program(MAPVIEW_EXE, {}, dir.path);
  ASSERT_EQ(0, o.status) << o.err;
  const browsing b = browse(dir.at("maps.html"), {"shot " + dir.at("page.png")});
  ASSERT_EQ(0, b.run.status) << b.run.err;
  ASSERT_EQ(1u, b.steps.size());
  const seen& s = b.steps[0];
  EXPECT_EQ(2, s.drawn.at("names"));
  EXPECT_EQ(1, s.drawn.at("beside"));
  EXPECT_EQ(2, s.drawn.at("rings"));
  std::string rgb;
  if (!png_pixels(read_file(dir.at("page.png")), &rgb))
    GTEST_SKIP() << "libpng was not found at build time: the screenshot's pixels were not read";
  // No red of a name on Pp's label, [521, 545) x [501, 513); Vv's name
  // beside its point, [110, 124) x [794, 807).
  const auto red_in = [&](double x1, double y1, double x2, double y2) {
    const std::string box = crop(
        rgb, 1280, static_cast<int>(s.ox + x1 * s.scale), static_cast<int>(s.oy + y1 * s.scale),
        static_cast<int>(s.ox + x2 * s.scale), static_cast<int>(s.oy + y2 * s.scale));
    return red_pixels(box);
  };
  EXPECT_EQ(0u, red_in(521, 501, 545, 513));
  EXPECT_GT(red_in(110, 794, 124, 807), 5u);
  EXPECT_EQ(std::vector<std::string>{}, b.errors);
}

// At Fit a map of small labels shows the names a reader can read: where a
// placed label's own name is too small, the heaviest names are drawn
// large, each where it covers no name drawn before it. Light comes first
// in the input but weighs least, and its name would cover Heavy's; Far's
// has room. Zoomed in, the labels' own names take over.
TEST_P(PageInBrowser, DrawsTheHeaviestNamesLegiblyAtFit) {
  scratch dir;
  write_file(dir.at("maps.dat"), "3\n510 503 4 6 Light\n500 500 4 6 Heavy\n200 200 4 6 Far\n");
  write_file(dir.at("maps.out"), "511 504\n476 494\n201 201\n");
  write_file(dir.at("w.txt"), "10 1000 5\n");
  const outcome o = run_program(MAPVIEW_EXE, {"--weights", "w.txt"}, dir.path);
  ASSERT_EQ(0, o.status) << o.err;
  const browsing b =
      browse(dir.at("maps.html"), {"shot " + dir.at("fit.png"), "key +", "key +", "key +"});
  ASSERT_EQ(0, b.run.status) << b.run.err;
  ASSERT_EQ(4u, b.steps.size());
  const seen& fit = b.steps[0];
  EXPECT_EQ(3, fit.drawn.at("labels"));
  EXPECT_EQ(2, fit.drawn.at("legible"));
  EXPECT_EQ(2, fit.drawn.at("names"));
  // Zoomed in 3.4 times, Heavy's and Light's own names, 5.1 units high.
  EXPECT_EQ(0, b.steps[3].drawn.at("legible"));
  EXPECT_EQ(2, b.steps[3].drawn.at("names"));
  EXPECT_EQ(std::vector<std::string>{}, b.errors);

  std::string rgb;
  if (!png_pixels(read_file(dir.at("fit.png")), &rgb))
    GTEST_SKIP() << "libpng was not found at build time: the screenshot's pixels were not read";
  // The dark pixels of text in a map box: left of Heavy's label's middle
  // (488 497), where its name is and no point; right of Light's (523 507),
  // where only its pale label is.
  const auto dark_in = [&](double x1, double y1, double x2, double y2) {
    return pixels_near(
        crop(rgb, 1280, static_cast<int>(fit.ox + x1 * fit.scale),
             static_cast<int>(fit.oy + y1 * fit.scale), static_cast<int>(fit.ox + x2 * fit.scale),
             static_cast<int>(fit.oy + y2 * fit.scale)),
        0x000000, 100);
  };
  EXPECT_GT(dark_in(466, 491, 484, 503), 15u);
  EXPECT_EQ(0u, dark_in(514, 501, 540, 513));
}

// A search ranks the name itself first, then a whole word of it, then the
// start of a word, then any part, and reads a name as it shows: a soft
// hyphen (0xAD) in it does not stop a match.
TEST_P(PageInBrowser, SearchRanksWholeNamesAndWordsFirst) {
  scratch dir;
  result_in(dir,
            "4\n100 100 8 12 Nieuw-Amsterdam\n300 300 8 12 Amsterdamsebos\n"
            "500 500 8 12 Amster\xAD"
            "dam\n700 700 8 12 AMSTERDAM\n");
  const browsing b = browse(dir.at("maps.html"), {"find amsterdam", "find amsterdam",
                                                  "find amsterdam", "find amsterdam"});
  ASSERT_EQ(0, b.run.status) << b.run.err;
  ASSERT_EQ(4u, b.steps.size());
  const char* want[] = {"city 3 (", "city 4 (AMSTERDAM)", "city 1 (Nieuw-Amsterdam)",
                        "city 2 (Amsterdamsebos)"};
  for (std::size_t k = 0; k < 4; ++k) {
    EXPECT_EQ(std::to_string(k + 1) + " of 4", b.steps[k].found);
    ASSERT_FALSE(b.steps[k].panel.empty());
    EXPECT_EQ(0u, b.steps[k].panel[0].find(want[k])) << b.steps[k].panel[0];
  }
  EXPECT_EQ(std::vector<std::string>{}, b.errors);
}

// In a small window the panel stays below the header, however high its
// lines wrap it, and so off its buttons; a resize keeps the scale and the
// map point at the middle of the view; a sideways wheel pans.
TEST_P(PageInBrowser, FitsSmallWindows) {
  scratch dir, compared;
  result_in(dir, read_file(EXAMPLE_DAT));
  write_file(compared.at("maps.dat"), "2\n100 100 8 12 Aa\n300 300 8 12 Bb\n");
  write_file(compared.at("maps.out"), "76 88\n276 301\n");
  write_file(compared.at("other.out"), "76 88\n-1 -1\n");
  ASSERT_EQ(0, run_program(MAPVIEW_EXE, {"--compare", "other.out"}, compared.path).status);

  // The map point at the middle of the view below the header.
  const auto middle = [](const seen& s, double width, double height) {
    const double top = s.boxes.at("bar")[3];
    return std::array<double, 2>{(width / 2 - s.ox) / s.scale,
                                 ((height + top) / 2 - s.oy) / s.scale};
  };
  const browsing b =
      browse(dir.at("maps.html"), {"resize 400 600", "check fit", "point 10", "key +", "key +",
                                   "resize 700 500", "wheel 0 120"});
  ASSERT_EQ(0, b.run.status) << b.run.err;
  ASSERT_EQ(7u, b.steps.size());
  const auto& s = b.steps;
  ASSERT_TRUE(s[2].boxes.count("panel"));
  EXPECT_GE(s[2].boxes.at("panel")[1], s[2].boxes.at("bar")[1] + s[2].boxes.at("bar")[3]);
  EXPECT_NEAR(s[4].scale, s[5].scale, 1e-3);
  EXPECT_NEAR(middle(s[4], 400, 600)[0], middle(s[5], 700, 500)[0], 0.5);
  EXPECT_NEAR(middle(s[4], 400, 600)[1], middle(s[5], 700, 500)[1], 0.5);
  EXPECT_NEAR(s[5].scale, s[6].scale, 1e-3);
  EXPECT_NEAR(s[5].ox - 120, s[6].ox, 1e-3);
  EXPECT_NEAR(s[5].oy, s[6].oy, 1e-3);
  EXPECT_EQ(std::vector<std::string>{}, b.errors);

  // The compared page's header is higher still.
  const browsing c = browse(compared.at("maps.html"), {"resize 400 600", "check fit", "point 2"});
  ASSERT_EQ(0, c.run.status) << c.run.err;
  ASSERT_EQ(3u, c.steps.size());
  const auto& bar = c.steps[2].boxes.at("bar");
  ASSERT_TRUE(c.steps[2].boxes.count("panel"));
  EXPECT_GT(bar[3], s[2].boxes.at("bar")[3]);
  EXPECT_GE(c.steps[2].boxes.at("panel")[1], bar[1] + bar[3]);
}

// The contrast of CSS colour "rgb(R, G, B)" against white, as WCAG 2 counts it.
double contrast_on_white(const std::string& css) {
  double rgb[3] = {};
  std::istringstream in(css.substr(css.find('(') + 1));
  char comma;
  in >> rgb[0] >> comma >> rgb[1] >> comma >> rgb[2];
  double luminance = 0;
  const double weights[3] = {0.2126, 0.7152, 0.0722};
  for (int k = 0; k < 3; ++k) {
    const double c = rgb[k] / 255;
    luminance += weights[k] * (c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
  }
  return 1.05 / (luminance + 0.05);
}

// The map is an image named by the headline, the layer of outlines above
// it is hidden from the accessibility tree (the panel says what it shows),
// the panel and the search's count are live regions, and the words of the
// comparison have a contrast of 4.5 or more on white. With JavaScript
// off, the page says why it shows no map, and shows no control.
TEST_P(PageInBrowser, CanBeReadWithoutSeeingIt) {
  scratch dir;
  const std::string headline = lines_of(result_in(dir, read_file(EXAMPLE_DAT)))[0];
  const browsing b = browse(dir.at("maps.html"), {"aria"});
  ASSERT_EQ(0, b.run.status) << b.run.err;
  ASSERT_EQ(1u, b.steps.size());
  const seen& s = b.steps[0];
  // ARIA snapshots are YAML: a line with a colon in it is quoted.
  EXPECT_NE(s.aria.end(),
            std::find(s.aria.begin(), s.aria.end(), "- 'img \"Map of " + headline + "\"'"));
  EXPECT_EQ(s.aria.end(), std::find(s.aria.begin(), s.aria.end(), "- img"));
  EXPECT_EQ("polite", s.live.at("panel"));
  EXPECT_EQ("polite", s.live.at("found"));
  for (const char* kind : {"gained", "lost", "moved"})
    EXPECT_GE(contrast_on_white(s.colours.at(kind)), 4.5) << kind << " " << s.colours.at(kind);
  EXPECT_EQ(std::vector<std::string>{}, b.errors);

  if (!GetParam().turns_scripts_off) return;
  std::vector<std::string> args = driver_for(GetParam());
  args.insert(args.end(), {"--no-script", dir.at("maps.html")});
  const outcome o = run_program("node", args, BROWSER_DIR, {.timeout_ms = 120000});
  ASSERT_EQ(0, o.status) << o.err;
  const std::vector<std::string> lines = lines_of(o.out);
  EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(), "controls\t0"));
  EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(), "text\t" + headline));
  EXPECT_NE(std::string::npos, o.out.find("JavaScript")) << o.out;
}

// The longest run of dark pixels in a row and in a column of `rgb`, an
// image `width` pixels wide: the width and the height of the map's frame.
std::array<int, 2> frame_of(const std::string& rgb, int width) {
  const int height = static_cast<int>(rgb.size() / 3) / width;
  const auto dark = [&](int x, int y) {
    const std::size_t at = 3 * (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                static_cast<std::size_t>(x));
    return static_cast<unsigned char>(rgb[at]) < 100 &&
           static_cast<unsigned char>(rgb[at + 1]) < 100 &&
           static_cast<unsigned char>(rgb[at + 2]) < 100;
  };
  std::array<int, 2> longest{};
  for (int y = 0; y < height; ++y) {
    for (int x = 0, run = 0; x < width; ++x)
      longest[0] = std::max(longest[0], run = dark(x, y) ? run + 1 : 0);
  }
  for (int x = 0; x < width; ++x) {
    for (int y = 0, run = 0; y < height; ++y)
      longest[1] = std::max(longest[1], run = dark(x, y) ? run + 1 : 0);
  }
  return longest;
}

// Printed, the page gives its header and the whole map, square, as large
// as the paper allows: the frame, the labels and the rings.
TEST_P(PageInBrowser, PrintsTheWholeMap) {
  if (!GetParam().prints) GTEST_SKIP() << "Playwright prints only in Chromium";
  if (!on_path("pdftoppm") || !on_path("pdftotext"))
    GTEST_SKIP() << "pdftoppm and pdftotext (Debian's poppler-utils) are not installed";
  scratch dir;
  const std::string headline = lines_of(result_in(dir, read_file(EXAMPLE_DAT)))[0];
  const browsing b = browse(dir.at("maps.html"), {"key +", "pdf " + dir.at("page.pdf")});
  ASSERT_EQ(0, b.run.status) << b.run.err;
  const outcome text = run_program("pdftotext", {"page.pdf", "-"}, dir.path);
  EXPECT_NE(std::string::npos, text.out.find(headline)) << text.out;
  ASSERT_EQ(0, run_program("pdftoppm",
                           {"-scale-to-x", "600", "-scale-to-y", "849", "-png", "-singlefile",
                            "page.pdf", "page"},
                           dir.path)
                   .status);
  std::string rgb;
  if (!png_pixels(read_file(dir.at("page.png")), &rgb))
    GTEST_SKIP() << "libpng was not found at build time: the printed pixels were not read";
  // A4, 210 x 297 mm, at 600 x 849 pixels.
  ASSERT_EQ(600u * 849u * 3u, rgb.size());
  const std::array<int, 2> frame = frame_of(rgb, 600);
  EXPECT_GT(frame[0], 400);
  EXPECT_NEAR(frame[0], frame[1], 4);
  EXPECT_GT(pixels_near(rgb, 0xe6eefc, 12), 2000u);
  EXPECT_GT(red_pixels(rgb), 20u);
  EXPECT_EQ(std::vector<std::string>{}, b.errors);
}

// Zoomed in, panned and back, the map is drawn from its pieces (tiles)
// just as it was drawn whole: nothing moved, no seam between them.
TEST_P(PageInBrowser, PiecesOfTheMapMeetWithoutSeams) {
  scratch dir;
  result_in(dir, read_file(EXAMPLE_DAT));
  const browsing b =
      browse(dir.at("maps.html"), {"shot " + dir.at("whole.png"), "drag 40 30", "drag -40 -30",
                                   "key +", "key -", "shot " + dir.at("pieces.png")});
  ASSERT_EQ(0, b.run.status) << b.run.err;
  ASSERT_EQ(6u, b.steps.size());
  EXPECT_NEAR(b.steps[0].scale, b.steps[5].scale, 1e-9);
  EXPECT_NEAR(b.steps[0].ox, b.steps[5].ox, 1e-6);
  std::string whole, pieces;
  if (!png_pixels(read_file(dir.at("whole.png")), &whole) ||
      !png_pixels(read_file(dir.at("pieces.png")), &pieces))
    GTEST_SKIP() << "libpng was not found at build time: the screenshots' pixels were not read";
  ASSERT_EQ(whole.size(), pieces.size());
  std::size_t differ = 0;
  for (std::size_t k = 0; k + 2 < whole.size(); k += 3) {
    for (std::size_t c = 0; c < 3; ++c) {
      if (std::abs(static_cast<unsigned char>(whole[k + c]) -
                   static_cast<unsigned char>(pieces[k + c])) > 40) {
        ++differ;
        break;
      }
    }
  }
  EXPECT_LT(differ, whole.size() / 3 / 1000) << differ << " pixels differ";
  EXPECT_EQ(std::vector<std::string>{}, b.errors);
}

TEST_P(PageInBrowser, ScreenshotShowsTheMap) {
  scratch dir;
  result_in(dir, read_file(EXAMPLE_DAT));
  const browsing b = browse(dir.at("maps.html"), {"shot " + dir.at("page.png")});
  ASSERT_EQ(0, b.run.status) << b.run.err;
  std::string rgb;
  if (!png_pixels(read_file(dir.at("page.png")), &rgb))
    GTEST_SKIP() << "libpng was not found at build time: the screenshot's pixels were not read";
  ASSERT_EQ(1280u * 900u * 3u, rgb.size());
  // The 1000-unit frame and grid, 39 label boxes filled light blue, 42
  // dots and the names in black, 3 red rings; a blank page is all white.
  EXPECT_GT(pixels_near(rgb, 0x000000, 60), 6000u);
  EXPECT_GT(pixels_near(rgb, 0xe6eefc, 6), 10000u);
  EXPECT_GT(pixels_near(rgb, 0xff0000, 60), 100u);
  EXPECT_GT(pixels_near(rgb, 0xdddddd, 4), 5000u);
  EXPECT_LT(pixels_near(rgb, 0xffffff, 0), 1280u * 900u * 95 / 100);
}

// Names that would be markup or script anywhere they were pasted into the
// page, and every byte a name can hold (all but NUL, white space and 0x1A,
// which the data file refuses or reads as separators), shown as the report
// shows them; nothing of them ever runs. Names hold no space, so the
// report's ": " and "; " still divide its lines.
TEST_P(PageInBrowser, NamesAreShownAsTextAndNeverRun) {
  std::vector<std::string> hostile = {"</script><script>alert(1)</script>",
                                      "\"onmouseover=alert(1)", "<img/src=x/onerror=alert(1)>",
                                      "'-alert(1)-'\\u2028${alert(1)}"};
  std::string bytes;
  for (int c = 1; c < 256; ++c) {
    if (c != 0x1a && c != ' ' && (c < 0x09 || c > 0x0d)) bytes += static_cast<char>(c);
  }
  for (std::size_t at = 0; at < bytes.size(); at += 48) hostile.push_back(bytes.substr(at, 48));
  std::string dat = std::to_string(hostile.size()) + "\n";
  std::vector<std::string> steps;
  for (std::size_t k = 0; k < hostile.size(); ++k) {
    dat += std::to_string(50 + 200 * (k % 4)) + " " + std::to_string(100 + 200 * (k / 4)) +
           " 200 10 " + hostile[k] + "\n";
    steps.push_back("point " + std::to_string(k + 1));
  }
  steps.push_back("find </script>");

  scratch dir;
  const std::string report = result_in(dir, dat);
  const browsing b = browse(dir.at("maps.html"), steps);
  ASSERT_EQ(0, b.run.status) << b.run.err;
  ASSERT_EQ(steps.size(), b.steps.size());
  // Every label is too wide for the map: the report gives them all.
  const std::vector<std::string> lines = lines_of(report);
  ASSERT_EQ(hostile.size() + 1, lines.size());
  for (std::size_t k = 0; k < hostile.size(); ++k) {
    const std::string named = city_named(hostile, static_cast<int>(k));
    ASSERT_EQ(0u, lines[k + 1].find("unplaced " + named + " at ")) << lines[k + 1];
    EXPECT_EQ(panel_of(lines[k + 1]), b.steps[k].panel) << named;
  }
  EXPECT_EQ("1 of 1", b.steps.back().found);
  EXPECT_EQ(city_named(hostile, 0), b.steps.back().panel.at(0));
  EXPECT_EQ(std::vector<std::string>{}, b.errors);
  EXPECT_EQ(std::vector<std::string>{}, b.dialogs);
}

// Four labels far apart compared with another result: A where it was, B
// moved, C lost, D gained; each marked in its colour, and its report line
// in its panel.
TEST_P(PageInBrowser, MarksWhatChangedAgainstAnotherResult) {
  scratch dir;
  write_file(dir.at("maps.dat"),
             "4\n100 100 8 12 Aa\n300 300 8 12 Bb\n500 500 8 12 Cc\n700 700 8 12 Dd\n");
  write_file(dir.at("maps.out"), "76 88\n276 301\n-1 -1\n676 688\n");
  write_file(dir.at("other.out"), "76 88\n301 288\n501 501\n-1 -1\n");
  const outcome o = run_program(MAPVIEW_EXE, {"--compare", "other.out"}, dir.path);
  ASSERT_EQ(0, o.status) << o.err;
  const std::vector<std::string> report = lines_of(o.out);
  ASSERT_EQ(6u, report.size());

  const browsing b =
      browse(dir.at("maps.html"), {"point 1", "point 2", "point 3", "point 4",
                                   "shot " + dir.at("page.png"), "check only-changes", "point 1"});
  ASSERT_EQ(0, b.run.status) << b.run.err;
  EXPECT_EQ(report[0], b.title);
  EXPECT_EQ(report[1], b.compare);
  ASSERT_EQ(7u, b.steps.size());
  EXPECT_EQ(3u, b.steps[0].panel.size());  // unchanged: no line of change
  EXPECT_EQ(report[3], b.steps[1].panel.back());
  EXPECT_EQ(report[4], b.steps[2].panel.back());
  EXPECT_EQ(report[5], b.steps[3].panel.back());
  for (const char* kind : {"gained", "lost", "moved"}) EXPECT_EQ(1, b.steps[3].drawn.at(kind));
  // Only the changes: B's and D's labels, C's ring; A is not found, and
  // the panel still shows D.
  EXPECT_EQ(2, b.steps[5].drawn.at("labels"));
  EXPECT_EQ(1, b.steps[5].drawn.at("rings"));
  EXPECT_EQ(b.steps[3].panel, b.steps[6].panel);
  EXPECT_EQ(std::vector<std::string>{}, b.errors);

  std::string rgb;
  if (!png_pixels(read_file(dir.at("page.png")), &rgb))
    GTEST_SKIP() << "libpng was not found at build time: the screenshot's pixels were not read";
  for (unsigned colour : {0x1b7837u, 0xb35806u, 0x8e44adu})
    EXPECT_GT(pixels_near(rgb, colour, 30), 40u) << std::hex << colour;
}

// The result of Mapview.JudgesAndShowsAResultUnderWeightsAndHideUnlabelled:
// B, left off though its point is under Aaaa's label, has the panel its
// report lines give, weight included, and no city is ringed in red.
TEST_P(PageInBrowser, ShowsACityLeftOffAndEachCitysWeight) {
  scratch dir;
  write_file(dir.at("maps.dat"), "3\n100 100 8 12 Aaaa\n60 88 8 12 B\n500 500 8 12 C\n");
  write_file(dir.at("maps.out"), "60 88\n-1 -1\n484 488\n");
  write_file(dir.at("w.txt"), "600 300 99\n");
  write_file(dir.at("other.out"), "-1 -1\n44 76\n-1 -1\n");
  const outcome o = run_program(
      MAPVIEW_EXE, {"--hide-unlabelled", "--weights", "w.txt", "--compare", "other.out"}, dir.path);
  ASSERT_EQ(0, o.status) << o.err;
  const std::vector<std::string> report = lines_of(o.out);
  ASSERT_EQ(6u, report.size());
  ASSERT_EQ(0u, report[2].find("left off city 2 (B) at 60 88, weight 300, label 16 x 12: "));

  const browsing b =
      browse(dir.at("maps.html"), {"point 2", "point 1", "shot " + dir.at("page.png")});
  ASSERT_EQ(0, b.run.status) << b.run.err;
  EXPECT_EQ(report[0], b.title);
  EXPECT_EQ(report[1], b.compare);
  ASSERT_EQ(3u, b.steps.size());
  std::vector<std::string> left_off = panel_of(report[2], "left off");
  left_off.push_back(report[4]);
  EXPECT_EQ(left_off, b.steps[0].panel);
  const std::vector<std::string> placed = {"city 1 (Aaaa)", "at 100 100, weight 600, label 40 x 12",
                                           "placed at 1 above left, corner 60 88", report[3]};
  EXPECT_EQ(placed, b.steps[1].panel);
  EXPECT_EQ(1, b.steps[2].drawn.at("rings"));
  EXPECT_EQ(std::vector<std::string>{}, b.errors);

  std::string rgb;
  if (!png_pixels(read_file(dir.at("page.png")), &rgb))
    GTEST_SKIP() << "libpng was not found at build time: the screenshot's pixels were not read";
  EXPECT_EQ(0u, pixels_near(rgb, 0xff0000, 60));
  EXPECT_GT(pixels_near(rgb, 0x999999, 20), 10u);
}

INSTANTIATE_TEST_SUITE_P(Page, PageInBrowser, testing::ValuesIn(browsers),
                         [](const testing::TestParamInfo<browser>& info) {
                           return std::string(info.param.name);
                         });
