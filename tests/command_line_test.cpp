// The command line of the programs that take options, mapview and mapopt:
// one grammar, one usage status, and arguments quoted in messages the way
// names are shown.
#include "command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support.h"

namespace {

// `text` with every "PROG" replaced by `name`.
std::string for_program(std::string text, const std::string& name) {
  for (std::size_t at; (at = text.find("PROG")) != std::string::npos;) text.replace(at, 4, name);
  return text;
}

struct program_case {
  std::vector<std::string> args;
  int status;
  const char* err;  // "PROG" stands for the program's name
};

// Runs each case in a directory holding a map of no cities and an old
// `result` file, which none of the cases may change.
void check_cases(const char* exe, const std::string& name, const char* result,
                 const std::vector<program_case>& cases) {
  for (const program_case& c : cases) {
    std::string shown;
    for (const std::string& a : c.args) shown += " [" + a + "]";
    SCOPED_TRACE(name + shown);
    scratch dir;
    write_file(dir.at("maps.dat"), "0\n");
    write_file(dir.at("maps.out"), "old\n");
    write_file(dir.at(result), "old\n");
    const std::vector<std::string> entries = dir.entries();
    const outcome o = run_program(exe, c.args, dir.path);
    EXPECT_EQ(c.status, o.status);
    EXPECT_EQ(for_program(c.err, name), o.err);
    if (c.status == 0) {
      EXPECT_EQ(0u, o.out.find("usage: " + name + " [")) << o.out;
    } else {
      EXPECT_EQ("", o.out);
    }
    EXPECT_EQ("old\n", read_file(dir.at(result)));
    EXPECT_EQ(entries, dir.entries());
  }
}

// What both programs answer alike.
const std::vector<program_case> shared_cases = {
    {{"--fast"}, 2, "PROG: unknown option '--fast'; see PROG --help\n"},
    {{"-x"}, 2, "PROG: unknown option '-x'; see PROG --help\n"},
    {{"-"}, 2, "PROG: unknown option '-'; see PROG --help\n"},
    {{"--help=x"}, 2, "PROG: unknown option '--help=x'; see PROG --help\n"},
    {{""}, 2, "PROG: expected a base name, found an empty argument; see PROG --help\n"},
    {{"--", ""}, 2, "PROG: expected a base name, found an empty argument; see PROG --help\n"},
    {{"north", "south"},
     2,
     "PROG: expected at most one base name, found 'south' after 'north'; see PROG --help\n"},
    {{"maps", "--", "-x"},
     2,
     "PROG: expected at most one base name, found '-x' after 'maps'; see PROG --help\n"},
    // The first thing wrong is said.
    {{"-x", "a", "b"}, 2, "PROG: unknown option '-x'; see PROG --help\n"},
    // An argument is shown as a name is, on one line.
    {{"--f\nx"}, 2, "PROG: unknown option '--f\\x0Ax'; see PROG --help\n"},
    {{"\x01", "\xE9\x1B[2J"},
     2,
     "PROG: expected at most one base name, found '\xC3\xA9\\x1B[2J' after '\\x01'; see PROG "
     "--help\n"},
    {{"\x01"}, 1, "PROG: \\x01.dat: No such file or directory\n"},
    {{"a\nb"}, 1, "PROG: a\\x0Ab.dat: No such file or directory\n"},
    // After "--" an argument that begins with '-' is a base name.
    {{"--", "-x"}, 1, "PROG: -x.dat: No such file or directory\n"},
    {{"--", "--help"}, 1, "PROG: --help.dat: No such file or directory\n"},
    // The help wins over everything else.
    {{"--help", "a", "b"}, 0, ""},
    {{"-x", "", "a", "b", "-h"}, 0, ""},
    {{"a", "--", "b", "--help"},
     2,
     "PROG: expected at most one base name, found 'b' after 'a'; see PROG --help\n"},
};

TEST(CommandLine, MapviewAnswersLikeEveryProgramWithOptions) {
  check_cases(MAPVIEW_EXE, "mapview", "maps.svg", shared_cases);
}

#ifdef MAPOPT_EXE
TEST(CommandLine, MapoptAnswersLikeEveryProgramWithOptions) {
  check_cases(MAPOPT_EXE, "mapopt", "maps.out", shared_cases);
  check_cases(
      MAPOPT_EXE, "mapopt", "maps.out",
      {
          {{"--seconds"},
           2,
           "mapopt: --seconds needs a number of seconds from 0 to 1000000, found nothing; see "
           "mapopt --help\n"},
          {{"--seconds", "soon"},
           2,
           "mapopt: --seconds needs a number of seconds from 0 to 1000000, found 'soon'; see "
           "mapopt --help\n"},
          {{"--seconds=a\nb"},
           2,
           "mapopt: --seconds needs a number of seconds from 0 to 1000000, found 'a\\x0Ab'; see "
           "mapopt --help\n"},
          // An option's value is the next argument, whatever it is.
          {{"--seconds", "--help"},
           2,
           "mapopt: --seconds needs a number of seconds from 0 to 1000000, found '--help'; see "
           "mapopt --help\n"},
          {{"--seconds", "soon", "--help"}, 0, ""},
      });
}
#endif

TEST(CommandLine, OptionValuesGoToTheirOptionsInOrder) {
  std::vector<std::string> taken;
  const std::vector<valued_option> options = {
      {"--one", "anything",
       [&](const char* v) {
         taken.push_back("one " + std::string(v));
         return true;
       }},
      {"--two", "a 2",
       [&](const char* v) {
         taken.push_back("two " + std::string(v));
         return std::string(v) == "2";
       }},
  };
  const char* argv[] = {"prog", "--two=2", "base", "--one", "-x", "--one=", "--two", "2"};
  command_line got;
  std::string err;
  EXPECT_TRUE(read_command_line(8, argv, "prog", options, &got, &err)) << err;
  EXPECT_FALSE(got.help);
  EXPECT_STREQ("base", got.base);
  EXPECT_EQ((std::vector<std::string>{"two 2", "one -x", "one ", "two 2"}), taken);

  const char* bad[] = {"prog", "--two", "3", "--one"};
  command_line none;
  EXPECT_FALSE(read_command_line(4, bad, "prog", options, &none, &err));
  EXPECT_EQ("--two needs a 2, found '3'; see prog --help", err);
  EXPECT_EQ(nullptr, none.base);
}

}  // namespace
