// The manual as a test: every example of input and output in README.md and
// in the manual pages under man/ is run through the real programs, and each
// manual page keeps to its program's --help and to the README.
//
// An example is a fenced block of the README or an .EX/.EE block of a
// manual page, with a marker on the line before it:
//
//   <!-- example NAME: STEP; STEP; ... -->     in the README
//   .\" example NAME: STEP; STEP; ...          in a manual page
//
// The blocks of one NAME in one file share a scratch directory and are
// taken in their order in the file. The steps:
//
//   input FILE        the block is written to FILE
//   copy PATH [NAME]  the repository's PATH is copied in under its own name,
//                     or as NAME
//   rename FROM TO    the file FROM is renamed TO
//   run PROGRAM ARG...  runs maps, mapview or mapopt
//   status N          the last run's exit status is N; without it a run
//                     must succeed, unless the block is its standard
//                     error, when it must fail
//   stdout, stderr    the block is what the last run wrote there
//   file FILE [crlf]  the block is FILE's text (crlf: with CR LF line ends)
//
// `excerpt` after stdout, stderr or file: the block's lines are among the
// text's lines, in order, and a line ending in "..." stands for any line
// that begins with what comes before it. The step that takes the block
// comes last. A marker without steps names a table of cases below, for
// messages that each need an input or a condition of their own (a
// file-size limit, a closed pipe, a directory that cannot be written):
// the block lists the table's lines in order, and each case gives its line.
//
// A fenced block without a marker must be a command (```sh); an .EX block
// without one must have `.\" command` on the line before it. A block of
// the README indented by four spaces holds one line, a synopsis or the
// shape of a format; anything longer is an example and must be fenced.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support.h"

namespace {

using namespace std::string_literals;

const std::string source_dir = MAPS_SOURCE_DIR;

// The manual's files, from the top of the repository.
const std::vector<std::string> documents = {"README.md", "man/maps.1", "man/mapview.1",
                                            "man/mapopt.1", "man/mapgeo.1"};

bool is_manual_page(const std::string& doc) { return doc.ends_with(".1"); }

// A built program by its name; empty when it is not built.
std::string program_path(const std::string& name) {
  if (name == "maps") return MAPS_EXE;
  if (name == "mapview") return MAPVIEW_EXE;
#ifdef MAPOPT_EXE
  if (name == "mapopt") return MAPOPT_EXE;
#endif
#ifdef MAPGEO_EXE
  if (name == "mapgeo") return MAPGEO_EXE;
#endif
  return "";
}

std::vector<std::string> split(const std::string& text, char by) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, by)) parts.push_back(part);
  return parts;
}

std::string trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

std::vector<std::string> words(const std::string& s) {
  std::vector<std::string> all;
  std::istringstream in(s);
  for (std::string w; in >> w;) all.push_back(w);
  return all;
}

std::vector<std::string> lines_of(const std::string& text) { return split(text, '\n'); }

// Roff text as it reads, with the escapes the manual pages use undone and
// fonts dropped; `bad` is set on any other escape.
std::string roff_text(const std::string& line, bool* bad) {
  static const std::pair<const char*, const char*> escapes[] = {
      {"\\-", "-"}, {"\\e", "\\"}, {"\\&", ""},  {"\\(aq", "'"},
      {"\\fB", ""}, {"\\fI", ""},  {"\\fR", ""}, {"\\fP", ""}};
  std::string out;
  for (std::size_t i = 0; i < line.size();) {
    if (line[i] != '\\') {
      out += line[i++];
      continue;
    }
    const auto e = std::find_if(std::begin(escapes), std::end(escapes), [&](const auto& x) {
      return line.compare(i, std::strlen(x.first), x.first) == 0;
    });
    if (e == std::end(escapes)) {
      *bad = true;
      return out;
    }
    out += e->second;
    i += std::strlen(e->first);
  }
  return out;
}

// A marked block: where it is, its marker's steps and its text.
struct block {
  std::string where;  // FILE:LINE where the block opens
  std::string steps;  // empty: the lines of a table of cases
  std::string text;
};

struct example {
  std::string doc;
  std::string name;
  std::vector<block> blocks;
};

// What reading the manual found: its examples, and every block no marker
// names and that is not a command, or that a marker names wrongly.
struct manual {
  std::vector<example> examples;
  std::vector<std::string> problems;
};

manual read_manual() {
  manual m;
  const std::regex readme_marker(R"(^<!-- example ([a-z0-9-]+)(: (.*))? -->$)");
  const std::regex page_marker(R"(^\.\\" example ([a-z0-9-]+)(: (.*))?$)");
  for (const std::string& doc : documents) {
    const bool page = is_manual_page(doc);
    std::vector<std::string> lines;
    try {
      lines = lines_of(read_file(source_dir + "/" + doc));
    } catch (const std::exception&) {
      m.problems.push_back(doc + ": cannot be read");
      continue;
    }
    const std::string opens = page ? ".EX" : "```";
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (!page && lines[i].starts_with("    ") && i > 0 && lines[i - 1].empty() &&
          i + 1 < lines.size() && lines[i + 1].starts_with("    "))
        m.problems.push_back(doc + ":" + std::to_string(i + 1) +
                             ": an indented block of more than one line; fence and mark it");
      if (!lines[i].starts_with(opens)) continue;
      const std::string where = doc + ":" + std::to_string(i + 1);
      const std::string opener = lines[i];
      const std::string before = i > 0 ? lines[i - 1] : "";
      std::smatch found;
      const bool marked = std::regex_match(before, found, page ? page_marker : readme_marker);
      block b{where, marked ? found[3].str() : "", ""};
      bool closed = false, bad = false;
      const std::string closes = page ? ".EE" : "```";
      for (++i; i < lines.size(); ++i) {
        if (lines[i] == closes) {
          closed = true;
          break;
        }
        b.text += (page ? roff_text(lines[i], &bad) : lines[i]) + "\n";
      }
      if (!closed) m.problems.push_back(where + ": a block that does not end");
      if (bad) m.problems.push_back(where + ": an escape examples do not use");
      if (!marked) {
        const bool command = page ? before == ".\\\" command" : opener == "```sh";
        if (!command) m.problems.push_back(where + ": a block without an example marker");
        continue;
      }
      const std::string name = found[1].str();
      auto e = std::find_if(m.examples.begin(), m.examples.end(),
                            [&](const example& x) { return x.doc == doc && x.name == name; });
      if (e == m.examples.end()) e = m.examples.insert(m.examples.end(), example{doc, name, {}});
      e->blocks.push_back(b);
    }
  }
  return m;
}

const manual& the_manual() {
  static const manual m = read_manual();
  return m;
}

// The examples that take steps, one test each.
std::vector<example> stepped_examples() {
  std::vector<example> all;
  for (const example& e : the_manual().examples) {
    if (std::any_of(e.blocks.begin(), e.blocks.end(),
                    [](const block& b) { return !b.steps.empty(); }))
      all.push_back(e);
  }
  return all;
}

// Whether the lines of `want` are among those of `text` in order, a line
// ending in "..." standing for any that begins with the rest of it.
bool excerpt_of(const std::string& text, const std::string& want) {
  const std::vector<std::string> have = lines_of(text);
  std::size_t at = 0;
  for (const std::string& w : lines_of(want)) {
    const bool prefix = w.ends_with("...");
    const std::string head = prefix ? w.substr(0, w.size() - 3) : w;
    while (at < have.size() && !(prefix ? have[at].starts_with(head) : have[at] == w)) ++at;
    if (at == have.size()) return false;
    ++at;
  }
  return true;
}

std::string with_crlf(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '\n' ? "\r\n"s : std::string(1, c);
  return out;
}

// One example being run: its directory and the last run.
struct session {
  scratch dir;
  bool ran = false;
  outcome last;
  std::string last_command;
  int want_status = -1;  // -1: as the block decides
  bool shows_stderr = false;

  // The last run ended as its steps say.
  void judge_run() {
    if (!ran) return;
    SCOPED_TRACE(last_command + "\nstandard error: " + last.err);
    if (want_status >= 0)
      EXPECT_EQ(want_status, last.status);
    else if (shows_stderr)
      EXPECT_NE(0, last.status);
    else
      EXPECT_EQ(0, last.status);
    ran = false;
  }

  // Runs the step `run PROGRAM ARG...`; false when the program is not built.
  bool run(const std::vector<std::string>& step) {
    judge_run();
    const std::string exe = program_path(step[1]);
    if (exe.empty()) return false;
    last_command = "";
    for (const std::string& a : step) last_command += a + " ";
    last = run_program(exe, std::vector<std::string>(step.begin() + 2, step.end()), dir.path);
    ran = true;
    want_status = -1;
    shows_stderr = false;
    return true;
  }

  // Takes `text` as the stream or file `what` names (stdout, stderr or
  // file FILE, then crlf or excerpt).
  void compare(const std::vector<std::string>& what, const std::string& text) {
    std::string have;
    bool excerpt = false, crlf = false;
    std::size_t k = 1;
    if (what[0] == "stdout" || what[0] == "stderr") {
      if (!ran) ADD_FAILURE() << what[0] << " before any run";
      shows_stderr = what[0] == "stderr";
      have = shows_stderr ? last.err : last.out;
    } else {
      if (what.size() < 2) {
        ADD_FAILURE() << "file names no file";
        return;
      }
      have = read_file(dir.at(what[1]));
      k = 2;
    }
    for (; k < what.size(); ++k) {
      if (what[k] == "excerpt")
        excerpt = true;
      else if (what[k] == "crlf")
        crlf = true;
      else
        ADD_FAILURE() << "unknown word " << what[k];
    }
    const std::string want = crlf ? with_crlf(text) : text;
    if (excerpt)
      EXPECT_TRUE(excerpt_of(have, want)) << "the block:\n" << want << "the text:\n" << have;
    else
      EXPECT_EQ(want, have);
  }

  // Takes one step; false when it needs a program that is not built.
  bool step(const std::string& step, const std::string* text) {
    const std::vector<std::string> w = words(step);
    if (w.empty()) {
      ADD_FAILURE() << "an empty step";
    } else if (w[0] == "input" && w.size() == 2 && text != nullptr) {
      write_file(dir.at(w[1]), *text);
    } else if (w[0] == "copy" && (w.size() == 2 || w.size() == 3)) {
      const std::string from = source_dir + "/" + w[1];
      const std::string name =
          w.size() == 3 ? w[2] : std::filesystem::path(from).filename().string();
      write_file(dir.at(name), read_file(from));
    } else if (w[0] == "rename" && w.size() == 3) {
      std::filesystem::rename(dir.at(w[1]), dir.at(w[2]));
    } else if (w[0] == "run" && w.size() >= 2) {
      return run(w);
    } else if (w[0] == "status" && w.size() == 2) {
      want_status = std::stoi(w[1]);
    } else if ((w[0] == "stdout" || w[0] == "stderr" || w[0] == "file") && text != nullptr) {
      compare(w, *text);
    } else {
      ADD_FAILURE() << "a step the examples do not know, or out of place: " << step;
    }
    return true;
  }
};

void PrintTo(const example& e, std::ostream* os) { *os << e.doc << ": " << e.name; }

class Example : public testing::TestWithParam<example> {};

TEST_P(Example, GivesWhatTheManualShows) {
  const example& e = GetParam();
  session s;
  for (const block& b : e.blocks) {
    SCOPED_TRACE(b.where);
    if (b.steps.empty()) ADD_FAILURE() << "a list of messages among the blocks of an example";
    const std::vector<std::string> steps = split(b.steps, ';');
    for (std::size_t k = 0; k < steps.size(); ++k) {
      const bool last = k + 1 == steps.size();
      if (!s.step(trim(steps[k]), last ? &b.text : nullptr))
        GTEST_SKIP() << "the example runs a program that is not built: " << steps[k];
    }
  }
  s.judge_run();
}

std::string example_name(const testing::TestParamInfo<example>& info) {
  std::string name = info.param.doc + "_" + info.param.name;
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Manual, Example, testing::ValuesIn(stepped_examples()), example_name);

TEST(Manual, EveryBlockIsAnExampleOrACommand) {
  for (const std::string& problem : the_manual().problems) ADD_FAILURE() << problem;
}

// A message and how to make the program give it.
struct message_case {
  std::string line;  // without its line end
  std::string program;
  std::vector<std::string> args{};
  std::optional<std::string> dat{};  // maps.dat, if any
  std::optional<std::string> out{};  // maps.out, if any
  std::optional<std::string> wts{};  // w.wts, if any
  run_options options{};
  std::string make_dir{};  // a directory made before the run, if any
  // Files written before the run, by name; a run of the program with
  // `prepare` as its arguments first, if given, and files written after it.
  std::vector<std::pair<std::string, std::string>> files{};
  std::vector<std::string> prepare{};
  std::vector<std::pair<std::string, std::string>> then{};
  bool read_only = false;
  int status = 1;
};

const char* const cities = "2\n120 300 8 12 Harbour\n640 80 8 12 Mill\n";
// Abc's position 4 is at 501 501; Bo's position 4, at 521 496, overlaps it.
const char* const abc_bo = "3\n500 500 8 12 Abc\n520 495 8 12 Bo\n0 0 8 12 C\n";

// A GeoJSON layer of one feature of `geometry`, named Road.
std::string geo_layer(const std::string& geometry) {
  return R"({"type":"FeatureCollection","features":[{"type":"Feature","properties":{"name":"Road"},)"
         R"("geometry":)" +
         geometry + "}]}";
}
// Three places of Andorra, the last without its population.
const std::string andorra =
    R"({"type":"FeatureCollection","features":[)"
    R"({"type":"Feature","properties":{"name":"Andorra la Vella","population":22256},)"
    R"("geometry":{"type":"Point","coordinates":[1.5218,42.5063]}},)"
    R"({"type":"Feature","properties":{"name":"Ordino","population":3066},)"
    R"("geometry":{"type":"Point","coordinates":[1.5331,42.5562]}},)"
    R"({"type":"Feature","properties":{"name":"Encamp","population":null},)"
    R"("geometry":{"type":"Point","coordinates":[1.5801,42.5345]}}]})";

const std::map<std::string, std::vector<message_case>> message_tables = {
    {"maps-errors",
     {
         {.line = "maps: maps.dat: No such file or directory", .program = "maps"},
         {.line = "maps: maps.dat:1: expected the number of cities, found the end of the file",
          .program = "maps",
          .dat = ""},
         {.line = "maps: maps.dat:3: expected the y of city 2, found 'x'",
          .program = "maps",
          .dat = "2\n120 300 8 12 Harbour\n640 x 8 12 Mill\n"},
         {.line = "maps: maps.dat:4: expected the character width of city 3 to be 0 or more, found "
                  "'-8'",
          .program = "maps",
          .dat = "3\n1 1 8 12 A\n2 2 8 12 B\n3 3 -8 12 C\n"},
         {.line = "maps: maps.dat:5: expected the name of city 4, found a NUL byte",
          .program = "maps",
          .dat = "4\n1 1 8 12 A\n2 2 8 12 B\n3 3 8 12 C\n4 4 8 12 \0D\n"s},
         {.line = "maps: maps.out: File too large",
          .program = "maps",
          .dat = cities,
          .options = {.file_size_limit = 0}},
         {.line = "maps: maps.out: Is a directory",
          .program = "maps",
          .dat = cities,
          .make_dir = "maps.out"},
         {.line = "maps: maps.out: Permission denied",
          .program = "maps",
          .dat = cities,
          .read_only = true},
         {.line = "maps: standard output: Broken pipe",
          .program = "maps",
          .dat = cities,
          .options = {.output_closed = true}},
     }},
    {"mapview-errors",
     {
         {.line = "mapview: maps.out:2: the label of city 2 (Bo) at 521 496: overlaps the label "
                  "of city 1 (Abc)",
          .program = "mapview",
          .dat = abc_bo,
          .out = "501 501\n521 496\n-1 -1\n"},
         {.line = "mapview: maps.out:1: expected the label corner of city 1 as two decimal "
                  "integers, found 'garbage'",
          .program = "mapview",
          .dat = abc_bo,
          .out = "garbage\n"},
         {.line = "mapview: maps.out:1: expected a line end after the label corner of city 1, "
                  "found '\\x0D-1 -1\\x0D'",
          .program = "mapview",
          .dat = abc_bo,
          .out = "-1 -1\r-1 -1\r"},
         {.line = "mapview: expected at most one base name, found 'b' after 'a'; see mapview "
                  "--help",
          .program = "mapview",
          .args = {"a", "b"},
          .status = 2},
     }},
    {"command-line-errors",
     {
         {.line = "mapview: unknown option '-x'; see mapview --help",
          .program = "mapview",
          .args = {"-x"},
          .status = 2},
         {.line = "mapview: expected a base name, found an empty argument; see mapview --help",
          .program = "mapview",
          .args = {""},
          .status = 2},
         {.line = "mapview: expected at most one base name, found 'south' after 'north'; see "
                  "mapview --help",
          .program = "mapview",
          .args = {"north", "south"},
          .status = 2},
     }},
    {"mapgeo-errors",
     {
         {.line = "mapgeo: nowhere.geojson: No such file or directory",
          .program = "mapgeo",
          .args = {"import", "nowhere.geojson", "maps"}},
         {.line = "mapgeo: roads.geojson: the layer holds Line String, not points",
          .program = "mapgeo",
          .args = {"import", "roads.geojson", "maps"},
          .files = {{"roads.geojson",
                     geo_layer(R"({"type":"LineString","coordinates":[[1,42],[2,43]]})")}}},
         {.line = "mapgeo: empty.geojson: the layer is empty",
          .program = "mapgeo",
          .args = {"import", "empty.geojson", "maps"},
          .files = {{"empty.geojson", R"({"type":"FeatureCollection","features":[]})"}}},
         {.line = "mapgeo: places.geojson: no weight field 'pop'; its fields: 'name', 'population'",
          .program = "mapgeo",
          .args = {"import", "places.geojson", "maps", "--weight", "pop"},
          .files = {{"places.geojson", andorra}}},
         {.line = "mapgeo: places.geojson: feature 2 (Encamp): expected a weight from 0 to "
                  "1000000000 in 'population', found null",
          .program = "mapgeo",
          .args = {"import", "places.geojson", "maps", "--weight", "population"},
          .files = {{"places.geojson", andorra}}},
         {.line = "mapgeo: PROJ knows no CRS 'EPSG:999999': crs not found",
          .program = "mapgeo",
          .args = {"import", "places.geojson", "maps", "--crs", "EPSG:999999"},
          .files = {{"places.geojson", andorra}}},
         {.line = "mapgeo: maps.places: No such file or directory; export takes a BASE that "
                  "mapgeo import wrote",
          .program = "mapgeo",
          .args = {"export", "maps", "labels.geojson"},
          .dat = cities},
         {.line = "mapgeo: maps.dat: not the file that mapgeo import wrote with maps.places",
          .program = "mapgeo",
          .args = {"export", "maps", "labels.geojson"},
          .files = {{"places.geojson", andorra}},
          .prepare = {"import", "places.geojson", "maps"},
          .then = {{"maps.dat", cities}}},
         {.line = "mapgeo: --top needs --weight; see mapgeo --help",
          .program = "mapgeo",
          .args = {"import", "places.geojson", "maps", "--top", "3"},
          .status = 2},
     }},
    {"mapopt-errors",
     {
         {.line = "mapopt: --seconds needs a number of seconds from 0 to 1000000, found 'soon'; "
                  "see mapopt --help",
          .program = "mapopt",
          .args = {"--seconds", "soon"},
          .status = 2},
         {.line = "mapopt: unknown option '--fast'; see mapopt --help",
          .program = "mapopt",
          .args = {"--fast"},
          .status = 2},
     }},
    {"mapopt-weights-errors",
     {
         {.line = "mapopt: w.wts:1: expected the weight of city 2 of 2, a whole number from 0 to "
                  "1000000000, found the end of the file",
          .program = "mapopt",
          .args = {"--weights", "w.wts"},
          .dat = cities,
          .wts = "7\n"},
         {.line = "mapopt: w.wts:2: expected the end of the file after 2 weights, found '9'",
          .program = "mapopt",
          .args = {"--weights", "w.wts"},
          .dat = cities,
          .wts = "7 8\n9\n"},
         {.line = "mapopt: w.wts:1: expected the weight of city 2 of 2, a whole number from 0 to "
                  "1000000000, found '-8'",
          .program = "mapopt",
          .args = {"--weights", "w.wts"},
          .dat = cities,
          .wts = "7 -8\n"},
     }},
};

TEST(Manual, EveryListOfMessagesHasItsTable) {
  for (const example& e : the_manual().examples) {
    for (const block& b : e.blocks) {
      if (b.steps.empty() && !message_tables.contains(e.name))
        ADD_FAILURE() << b.where << ": no table of messages named " << e.name;
    }
  }
}

class Messages : public testing::TestWithParam<std::string> {};

TEST_P(Messages, AreWhatTheProgramsSay) {
  const std::vector<message_case>& cases = message_tables.at(GetParam());
  std::string lines;
  for (const message_case& c : cases) lines += c.line + "\n";
  int shown = 0;
  for (const example& e : the_manual().examples) {
    for (const block& b : e.blocks) {
      if (b.steps.empty() && e.name == GetParam()) {
        EXPECT_EQ(lines, b.text) << b.where;
        ++shown;
      }
    }
  }
  EXPECT_GT(shown, 0) << "the manual lists none of these messages";
  for (const message_case& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string exe = program_path(c.program);
    if (exe.empty()) GTEST_SKIP() << c.program << " is not built";
    scratch dir;
    if (c.dat) write_file(dir.at("maps.dat"), *c.dat);
    if (c.out) write_file(dir.at("maps.out"), *c.out);
    if (c.wts) write_file(dir.at("w.wts"), *c.wts);
    if (!c.make_dir.empty()) std::filesystem::create_directory(dir.at(c.make_dir));
    for (const auto& [name, bytes] : c.files) write_file(dir.at(name), bytes);
    if (!c.prepare.empty()) {
      const outcome made = run_program(exe, c.prepare, dir.path);
      ASSERT_EQ(0, made.status) << made.err;
    }
    for (const auto& [name, bytes] : c.then) write_file(dir.at(name), bytes);
    run_options options = c.options;
    if (c.read_only) {
      chmod(dir.path.c_str(), 0555);
      options.bound_by_permissions = true;
    }
    const outcome o = run_program(exe, c.args, dir.path, options);
    chmod(dir.path.c_str(), 0700);
    EXPECT_EQ(c.status, o.status);
    EXPECT_EQ(c.line + "\n", o.err);
  }
}

std::vector<std::string> table_names() {
  std::vector<std::string> names;
  for (const auto& [name, cases] : message_tables) names.push_back(name);
  return names;
}

std::string table_name(const testing::TestParamInfo<std::string>& info) {
  std::string name = info.param;
  std::replace(name.begin(), name.end(), '-', '_');
  return name;
}

INSTANTIATE_TEST_SUITE_P(Manual, Messages, testing::ValuesIn(table_names()), table_name);

// The text a line of a manual page shows: a macro's words in their fonts,
// or the line itself; nothing for the macros that only lay out.
std::string page_line(const std::string& line) {
  bool bad = false;
  if (!line.starts_with(".")) return roff_text(line, &bad);
  std::vector<std::string> args;
  std::string macro;
  std::size_t i = 1;
  while (i < line.size() && line[i] != ' ') macro += line[i++];
  while (i < line.size()) {
    if (line[i] == ' ') {
      ++i;
    } else if (line[i] == '"') {
      const std::size_t end = line.find('"', i + 1);
      args.push_back(line.substr(i + 1, end - i - 1));
      i = end == std::string::npos ? line.size() : end + 1;
    } else {
      const std::size_t end = std::min(line.find(' ', i), line.size());
      args.push_back(line.substr(i, end - i));
      i = end;
    }
  }
  std::string out;
  if (macro == "B" || macro == "I") {
    for (const std::string& a : args) out += (out.empty() ? "" : " ") + a;
  } else if (macro.size() == 2 && macro.find_first_not_of("BIR") == std::string::npos) {
    for (const std::string& a : args) out += a;
  }
  return roff_text(out, &bad);
}

// What a manual page or the README says of a program's use.
struct use {
  std::string synopsis;
  std::set<std::string> options;   // "--seconds", "--seconds=", "-h", "BASE"
  std::set<std::string> statuses;  // "0", "1"
};

// The name an option goes by in `item` ("--seconds S" is "--seconds",
// "--seconds=S" is "--seconds=").
std::string option_name(const std::string& item) {
  const std::vector<std::string> w = words(item);
  if (w.empty()) return "";
  const std::size_t eq = w[0].find('=');
  return eq == std::string::npos ? w[0] : w[0].substr(0, eq + 1);
}

// A manual page's synopsis, the tags of its OPTIONS and of its EXIT STATUS.
use page_use(const std::string& doc) {
  use u;
  std::string section;
  bool tag_next = false;
  for (const std::string& line : lines_of(read_file(source_dir + "/" + doc))) {
    if (line.starts_with(".SH ")) {
      section = page_line(".B " + line.substr(4));
      continue;
    }
    if (line == ".TP") {
      tag_next = true;
      continue;
    }
    const std::string text = page_line(line);
    if (section == "SYNOPSIS" && !text.empty()) {
      u.synopsis += (u.synopsis.empty() ? "" : " ") + text;
    } else if (tag_next && section == "OPTIONS") {
      for (const std::string& item : split(text, ',')) u.options.insert(option_name(item));
    } else if (tag_next && section == "EXIT STATUS") {
      u.statuses.insert(text);
    }
    tag_next = false;
  }
  return u;
}

// The README's section on `program`: its synopsis (the first indented
// line), the first cells of its table of options and the statuses its
// paragraph "Exit status:" names.
use readme_use(const std::string& program) {
  use u;
  bool in = false, statuses = false;
  const std::regex digit(R"(\b[0-9]\b)");
  for (const std::string& line : lines_of(read_file(source_dir + "/README.md"))) {
    if (line.starts_with("## ")) in = line.starts_with("## " + program + ":");
    if (!in) continue;
    if (u.synopsis.empty() && line.starts_with("    ")) u.synopsis = trim(line);
    if (line.starts_with("| `")) {
      const std::string cell = line.substr(1, line.find('|', 1) - 1);
      for (const std::string& item : split(cell, ',')) {
        const std::string t = trim(item);
        if (t.size() > 2) u.options.insert(option_name(t.substr(1, t.size() - 2)));
      }
    }
    if (line.starts_with("Exit status:")) statuses = true;
    if (line.empty()) statuses = false;
    if (statuses) {
      for (std::sregex_iterator m(line.begin(), line.end(), digit), end; m != end; ++m)
        u.statuses.insert(m->str());
    }
  }
  return u;
}

const char* const programs[] = {"maps", "mapview", "mapopt", "mapgeo"};

TEST(Manual, PagesSayWhatTheREADMESays) {
  for (const std::string program : programs) {
    SCOPED_TRACE(program);
    const use page = page_use("man/" + program + ".1"), readme = readme_use(program);
    EXPECT_EQ(readme.synopsis, page.synopsis);
    EXPECT_EQ(readme.options, page.options);
    EXPECT_EQ(readme.statuses, page.statuses);
  }
}

class Page : public testing::TestWithParam<std::string> {};

TEST_P(Page, NamesAllThatHelpNames) {
  const std::regex option(R"((^|[\s\[])(--?[a-z][a-z-]*=?|--(?=\s)))");
  const std::regex status(R"(status ([0-9]))");
  const std::string& program = GetParam();
  const std::string exe = program_path(program);
  if (exe.empty()) GTEST_SKIP() << program << " is not built";
  const use page = page_use("man/" + program + ".1");
  scratch dir;
  const outcome help = run_program(exe, {"--help"}, dir.path);
  ASSERT_EQ(0, help.status);
  EXPECT_EQ("usage: " + page.synopsis, lines_of(help.out).at(0));
  for (std::sregex_iterator m(help.out.begin(), help.out.end(), option), end; m != end; ++m)
    EXPECT_TRUE(page.options.contains(option_name((*m)[2]))) << (*m)[2];
  for (std::sregex_iterator m(help.out.begin(), help.out.end(), status), end; m != end; ++m)
    EXPECT_TRUE(page.statuses.contains((*m)[1])) << (*m)[0];
  // Every way the page names to ask for help gives it.
  for (const std::string& o : page.options) {
    if (o == "--help" || o == "-h") {
      EXPECT_EQ(help.out, run_program(exe, {o}, dir.path).out) << o;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Manual, Page, testing::Values("mapview", "mapopt", "mapgeo"));

TEST(Manual, PagesFormatWithoutWarnings) {
  if (!on_path("groff")) GTEST_SKIP() << "groff is not installed";
  for (const std::string program : programs) {
    scratch dir;
    const outcome o = run_program(
        "groff", {"-man", "-Tutf8", "-ww", "-z", source_dir + "/man/" + program + ".1"}, dir.path);
    EXPECT_EQ(0, o.status) << program;
    EXPECT_EQ("", o.err) << program;
  }
}

}  // namespace
