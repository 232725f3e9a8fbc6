// The optimising labeller: reads BASE.dat, runs the passes as maps does,
// then places as many labels as fit, proves how many that is at most and
// replaces BASE.out.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "atomic_file.h"
#include "command_line.h"
#include "fatal.h"
#include "map.h"
#include "mapopt/optimise.h"
#include "mapopt/progress_line.h"
#include "mapopt/seconds.h"
#include "terminal_text.h"

namespace {

constexpr const char* usage =
    "usage: mapopt [--seconds S] [BASE]\n"
    "Reads BASE.dat, places the labels with the five passes exactly as maps does,\n"
    "then places as many labels as can be placed under the same rules, proves how\n"
    "many that is at most, and replaces BASE.out in maps' format. BASE is \"maps\"\n"
    "when not given. The result never has fewer labels than the passes', has no\n"
    "unplaced label with a free position, and keeps as many labels as it can where\n"
    "the passes put them.\n"
    "\n"
    "  --seconds S  the time for the whole run, in seconds (default 10): a number\n"
    "               from 0 to 1000000, written as decimal digits with or without\n"
    "               a fraction (20, 2.5, .25), without sign or exponent. When it\n"
    "               runs out, the best placement found is written with its bound;\n"
    "               with 0 that is the passes' placement with every label that\n"
    "               still has a free position added.\n"
    "  --help, -h   prints this and exits with status 0, whatever else is given\n"
    "  --           ends the options: a BASE after it may begin with '-'\n"
    "\n"
    "Prints one line:\n"
    "  mapopt: N cities, G placed by the passes, P placed, optimal\n"
    "or, when P was not proven the most within the time,\n"
    "  mapopt: N cities, G placed by the passes, P placed, at most B can be placed\n"
    "where B is proven. When standard error is a terminal, a progress line shows\n"
    "the labels placed, the bound and the time so far.\n"
    "\n"
    "Exit status: 0 on success; 1 on an error, said in one line on standard\n"
    "error, with BASE.out as it was unless the error came once it was replaced\n"
    "(writing standard output, flushing the directory); 2 for a bad command line.\n"
    "A reader of standard output that stops early ends mapopt by SIGPIPE, once\n"
    "BASE.out is written, when a write finds the pipe closed.\n";

using clock_type = std::chrono::steady_clock;

constexpr std::chrono::nanoseconds default_budget = std::chrono::seconds(10);

int fail(const std::string& message) {
  clear_status_line();
  std::fprintf(stderr, "mapopt: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const auto began = clock_type::now();
  std::string err;
  if (!guard_process("mapopt", &err)) return fail(err);
  std::chrono::nanoseconds budget = default_budget;
  const std::vector<valued_option> options = {
      {"--seconds", "a number of seconds from 0 to 1000000",
       [&](const char* value) { return read_seconds(value, &budget); }},
  };
  command_line given;
  if (!read_command_line(argc, argv, "mapopt", options, &given, &err)) {
    fail(err);
    return usage_status;
  }
  if (given.help) return write_help(usage, &err) ? 0 : fail(err);
  const char* base = given.base != nullptr ? given.base : "maps";
  const auto deadline = began + std::chrono::duration_cast<clock_type::duration>(budget);

  map themap(base);
  if (!themap.ok()) return fail(with_base_shown(base, themap.error()));
  // What would refuse the result refuses it now, before the time is spent.
  if (!can_replace(std::string(base) + ".out", &err)) return fail(with_base_shown(base, err));

  const std::vector<int> codes = run_passes(themap);
  const auto by_passes = std::count_if(codes.begin(), codes.end(), [](int c) { return c != 0; });

  progress_line line(began);
  optimum best;
  const bool solved = optimise(
      themap, codes, deadline, [&](const progress& p) { line.show(p); }, &best, &err);
  clear_status_line();
  if (!solved) return fail(err);
  if (!themap.write(&err)) return fail(with_base_shown(base, err));

  std::string text = "mapopt: " + std::to_string(themap.fred.size()) + " cities, " +
                     std::to_string(by_passes) + " placed by the passes, " +
                     std::to_string(best.placed) + " placed, ";
  text +=
      best.optimal() ? "optimal\n" : "at most " + std::to_string(best.bound) + " can be placed\n";
  if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
    const int error = errno;
    end_if_reader_gone(error);
    return fail(std::string("standard output: ") + std::strerror(error));
  }
  return 0;
}
