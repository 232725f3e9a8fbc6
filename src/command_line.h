// The command line of the programs that take options and a few operands,
// mostly at most one base name: `PROG [OPTION]... [BASE]`, options and
// operands in any order.
//  - An argument that begins with '-' is an option, until the argument "--",
//    after which every argument is a base name (so that one can begin with
//    '-').
//  - An option that takes a value takes it as "--name VALUE", whatever the
//    next argument is, or as "--name=VALUE"; one that takes several, as
//    "--name VALUE VALUE..."; a switch is "--name" alone.
//  - "--help" or "-h" as an option asks for the program's help, and wins
//    over everything else on the line, errors included.
//  - An operand (a base name) is not empty, and there is at most one, or
//    as many as the program takes.
#pragma once

#include <functional>
#include <string>
#include <vector>

// The exit status of a program given a bad command line.
inline constexpr int usage_status = 2;

// An option, which takes a value unless it is a switch.
struct valued_option {
  const char* name;   // with its dashes: "--seconds"
  const char* needs;  // what its value must be, as the message says it:
                      // "a number of seconds from 0 to 1000000"; nullptr
                      // for a switch, which takes none
  // Takes a value given (nullptr for a switch); false when it is not one
  // that `needs` describes. An option of several values is handed each in
  // turn.
  std::function<bool(const char* value)> take;
  int values = 1;  // how many arguments follow the option
};

struct command_line {
  bool help = false;                  // the help was asked for
  const char* base = nullptr;         // the first operand given, or nullptr
  std::vector<const char*> operands;  // all the operands, in order
};

// What a program takes besides its options: at most `most` operands, each
// a `noun` in messages.
struct operand_kind {
  std::size_t most = 1;
  const char* noun = "base name";
};

// Reads the arguments argv[1..argc-1] of the program `program` (as its
// messages and its help are named) with the valued `options` it takes,
// handing each value to its option in order. On a bad command line, unless
// the help was asked for, fills *err with one line that says what is wrong
// with which argument (shown by terminal_name()), without the program's
// name, and returns false.
bool read_command_line(int argc, const char* const* argv, const char* program,
                       const std::vector<valued_option>& options, command_line* out,
                       std::string* err, const operand_kind& operands = {});

// Writes a program's help to standard output; false, with *err filled,
// when it cannot be written.
bool write_help(const char* help, std::string* err);
