// The optimising labeller: reads BASE.dat, runs the passes as maps does,
// then places as many labels as fit, proves how many that is at most and
// replaces BASE.out.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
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
    "the groups of labels done, the labels placed and the bound.\n"
    "\n"
    "Exit status: 0 on success; 1 on an error, said in one line on standard\n"
    "error, with BASE.out as it was; 2 for a bad command line.\n";

using std::chrono::nanoseconds;

constexpr nanoseconds default_budget = std::chrono::seconds(10);
constexpr long long most_seconds = 1000000;

int fail(const std::string& message) {
  std::fprintf(stderr, "mapopt: %s\n", message.c_str());
  return 1;
}

// Reads a time budget: decimal digits, with or without a fraction after a
// point, from 0 to most_seconds. The value is judged on the digits
// themselves, so that no rounding lets a number past the end and no
// tininess refuses one; what lies below a nanosecond is dropped.
bool read_seconds(std::string_view text, nanoseconds* budget) {
  const std::size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  const std::string_view fraction =
      point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
  const auto digits = [](std::string_view d) {
    return std::all_of(d.begin(), d.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (whole.empty() && fraction.empty()) return false;
  if (!digits(whole) || !digits(fraction)) return false;
  const std::string_view significant =
      whole.substr(std::min(whole.find_first_not_of('0'), whole.size()));
  if (significant.size() > std::to_string(most_seconds).size()) return false;
  long long seconds = 0;
  for (char c : significant) seconds = 10 * seconds + (c - '0');
  if (seconds > most_seconds ||
      (seconds == most_seconds && fraction.find_first_not_of('0') != std::string_view::npos))
    return false;
  long long nanos = 0;
  for (std::size_t k = 0; k < 9; ++k)
    nanos = 10 * nanos + (k < fraction.size() ? fraction[k] - '0' : 0);
  *budget = std::chrono::seconds(seconds) + nanoseconds(nanos);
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
  nanoseconds budget = default_budget;
  const std::vector<valued_option> options = {
      {"--seconds", "a number of seconds from 0 to 1000000",
       [&](const char* value) { return read_seconds(value, &budget); }},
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
  const auto deadline =
      began + std::chrono::duration_cast<std::chrono::steady_clock::duration>(budget);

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
