// The optimising labeller: reads BASE.dat, runs the passes as maps does,
// then places as many labels as fit, proves how many that is at most and
// replaces BASE.out.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "command_line.h"
#include "fatal.h"
#include "map.h"
#include "mapopt/optimise.h"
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
    "  --seconds S  the time for the whole run, in seconds (default 10). When it\n"
    "               runs out, the best placement found is written with its bound.\n"
    "  --help, -h   prints this and exits with status 0, whatever else is given\n"
    "  --           ends the options: a BASE after it may begin with '-'\n"
    "\n"
    "Prints one line:\n"
    "  mapopt: N cities, G placed by the passes, P placed, optimal\n"
    "or, when P was not proven the most within the time,\n"
    "  mapopt: N cities, G placed by the passes, P placed, at most B can be placed\n"
    "where B is proven. When standard error is a terminal, a progress line shows\n"
    "the groups of labels done, the labels placed and the bound.\n"
    "\n"
    "Exit status: 0 on success; 1 on an error, said in one line on standard\n"
    "error, with BASE.out as it was; 2 for a bad command line.\n";

constexpr double default_seconds = 10;
constexpr double most_seconds = 1e6;

int fail(const std::string& message) {
  std::fprintf(stderr, "mapopt: %s\n", message.c_str());
  return 1;
}

// Reads a time budget: a decimal number of seconds from 0 to most_seconds.
bool read_seconds(const char* text, double* seconds) {
  char* end = nullptr;
  errno = 0;
  const double s = std::strtod(text, &end);
  if (end == text || *end != '\0' || errno != 0 || !std::isfinite(s) || s < 0 || s > most_seconds)
    return false;
  *seconds = s;
  return true;
}

// The progress line on a terminal, rewritten in place at most ten times a
// second, and cleared at the end.
struct progress_line {
  bool on = isatty(STDERR_FILENO) == 1;
  std::chrono::steady_clock::time_point last{};

  void show(const progress& p) {
    if (!on) return;
    const auto t = std::chrono::steady_clock::now();
    if (p.solved != 0 && p.solved != p.groups && t - last < std::chrono::milliseconds(100)) return;
    last = t;
    std::fprintf(stderr, "\rmapopt: %d of %d groups done, %d placed, at most %d\033[K", p.solved,
                 p.groups, p.placed, p.bound);
    std::fflush(stderr);
  }
  void clear() const {
    if (on) std::fputs("\r\033[K", stderr);
  }
};

}  // namespace

int main(int argc, char** argv) {
  const auto began = std::chrono::steady_clock::now();
  std::string err;
  if (!guard_process("mapopt", &err)) return fail(err);
  double seconds = default_seconds;
  const std::vector<valued_option> options = {
      {"--seconds", "a number of seconds from 0 to 1000000",
       [&](const char* value) { return read_seconds(value, &seconds); }},
  };
  command_line given;
  if (!read_command_line(argc, argv, "mapopt", options, &given, &err)) {
    fail(err);
    return usage_status;
  }
  if (given.help) {
    if (std::fputs(usage, stdout) < 0 || std::fflush(stdout) != 0)
      return fail(std::string("standard output: ") + std::strerror(errno));
    return 0;
  }
  const char* base = given.base != nullptr ? given.base : "maps";
  const auto deadline = began + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                    std::chrono::duration<double>(seconds));

  map themap(base);
  if (!themap.ok()) return fail(with_base_shown(base, themap.error()));

  const std::vector<int> codes = run_passes(themap);
  const auto by_passes = std::count_if(codes.begin(), codes.end(), [](int c) { return c != 0; });

  progress_line line;
  optimum best;
  const bool solved = optimise(
      themap, codes, deadline, [&](const progress& p) { line.show(p); }, &best, &err);
  line.clear();
  if (!solved) return fail(err);
  if (!themap.write(&err)) return fail(with_base_shown(base, err));

  std::string text = "mapopt: " + std::to_string(themap.fred.size()) + " cities, " +
                     std::to_string(by_passes) + " placed by the passes, " +
                     std::to_string(best.placed) + " placed, ";
  text +=
      best.optimal() ? "optimal\n" : "at most " + std::to_string(best.bound) + " can be placed\n";
  if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0)
    return fail(std::string("standard output: ") + std::strerror(errno));
  return 0;
}
