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
#include "result_model.h"
#include "terminal_text.h"

namespace {

// Turns one command line into one replaced output file and one summary line. The options fill a
// time budget and a labelling request; the map is then loaded, and the passes' positions are added
// to the request as the optimiser's starting point and as the weight it may not fall below.
// optimise() places its result on the same map object, which is written out before the summary is
// printed. The steps share one error string, and each runs only if those before it succeeded.
constexpr const char* usage =
    "usage: mapopt [--seconds S] [--weights FILE] [--hide-unlabelled] [BASE]\n"
    "Reads BASE.dat, places the labels with the five passes exactly as maps does,\n"
    "then places the labels of the most weight that can be placed under the same\n"
    "rules (every city weighs 1 unless --weights says otherwise: the most labels),\n"
    "proves how much that is at most, and replaces BASE.out in maps' format. BASE\n"
    "is \"maps\" when not given. The result never weighs less than the passes',\n"
    "has no unplaced label with a free position, and keeps as many labels as it can\n"
    "where the passes put them.\n"
    "\n"
    "  --seconds S  the time for the whole run, in seconds (default 10): a number\n"
    "               from 0 to 1000000, written as decimal digits with or without\n"
    "               a fraction (20, 2.5, .25), without sign or exponent. When it\n"
    "               runs out, the best placement found is written with its bound;\n"
    "               with 0 that is the passes' placement with every label that\n"
    "               still has a free position added.\n"
    "  --weights FILE  each city's weight: one whole number from 0 to 1000000000\n"
    "               per city, in the order of BASE.dat, separated by white space\n"
    "  --hide-unlabelled  a city without a label is left off the map: its point\n"
    "               blocks no label, and it may come back only where no label\n"
    "               covers its point; \"-1 -1\" in BASE.out is a city left off\n"
    "  --help, -h   prints this and exits with status 0, whatever else is given\n"
    "  --           ends the options: a BASE after it may begin with '-'\n"
    "\n"
    "Prints one line:\n"
    "  mapopt: N cities, G placed by the passes, P placed, optimal\n"
    "or, when P was not proven the most within the time,\n"
    "  mapopt: N cities, G placed by the passes, P placed, at most B can be placed\n"
    "where B is proven. With --weights the line gives the weight W placed:\n"
    "  mapopt: N cities, G placed by the passes, P placed, weight W, optimal\n"
    "  mapopt: N cities, G placed by the passes, P placed, weight W, at most B can be reached\n"
    "When standard error is a terminal, a progress line shows the labels (or the\n"
    "weight) placed, the bound and the time so far.\n"
    "\n"
    "Exit status: 0 on success; 1 on an error, said in one line on standard\n"
    "error, with BASE.out as it was; 2 for a bad command line.\n";

using clock_type = std::chrono::steady_clock;

// The usage text states this default as 10, so the two have to change together.
constexpr std::chrono::nanoseconds default_budget = std::chrono::seconds(10);

// Returns the exit status so that a caller can report and leave in one statement. The status line
// is cleared first, or the message would run on from a half-drawn progress line.
int fail(const std::string& message) {
  clear_status_line();
  std::fprintf(stderr, "mapopt: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  // Taken before anything else, so that reading the map and running the passes count against the
  // budget too.
  const auto began = clock_type::now();
  std::string err;
  if (!guard_process("mapopt", &err)) return fail(err);
  std::chrono::nanoseconds budget = default_budget;
  const char* weights = nullptr;
  labelling ask;
  std::vector<valued_option> options = {
      {"--seconds", "a number of seconds from 0 to 1000000",
       [&](const char* value) { return read_seconds(value, &budget); }},
  };
  for (valued_option& o : model_options(&ask.model, &weights)) options.push_back(std::move(o));
  command_line given;
  // The 1 from fail() is dropped here: a bad command line exits with usage_status instead.
  if (!read_command_line(argc, argv, "mapopt", options, &given, &err)) {
    fail(err);
    return usage_status;
  }
  if (given.help) return write_help(usage, &err) ? 0 : fail(err);
  const char* base = given.base != nullptr ? given.base : "maps";
  // Worked out only now because parsing the options sets the budget. With --seconds 2.5, if
  // loading and the passes take 1 s, optimise() has 1.5 s left; with 0 the deadline has passed
  // before it starts.
  const auto deadline = began + std::chrono::duration_cast<clock_type::duration>(budget);

  map themap(base);
  if (!themap.ok()) return fail(with_base_shown(base, themap.error()));
  // Has to follow the loading of the map, whose number of cities it is given.
  if (!read_model_weights(weights, static_cast<int>(themap.fred.size()), &ask.model, &err))
    return fail(err);
  // What would refuse the result refuses it now, before the time is spent.
  if (!can_replace(std::string(base) + ".out", &err)) return fail(with_base_shown(base, err));

  // run_passes() works on a copy, so `themap` goes to optimise() without the passes' labels. A
  // code of 0 means a city got no label: codes 3, 0, 1 count as 2 placed.
  ask.passes = run_passes(themap);
  const auto by_passes =
      std::count_if(ask.passes.begin(), ask.passes.end(), [](int c) { return c != 0; });

  progress_line line(began);
  optimum best;
  // Running out of time is no failure: the call still returns true, with a bound that may lie
  // above the weight. False comes from its internal checks, and returning then keeps a faulty
  // placement from being written.
  const bool solved = optimise(
      themap, ask, deadline, [&](const progress& p) { line.show(p); }, &best, &err);
  clear_status_line();
  if (!solved) return fail(err);
  if (!themap.write(&err)) return fail(with_base_shown(base, err));

  std::string text = "mapopt: " + std::to_string(themap.fred.size()) + " cities, " +
                     std::to_string(by_passes) + " placed by the passes, " +
                     std::to_string(best.placed) + " placed, ";
  // Without --weights each city weighs 1, so the bound, a weight, can be read as a number of
  // labels.
  if (weights == nullptr) {
    text +=
        best.optimal() ? "optimal\n" : "at most " + std::to_string(best.bound) + " can be placed\n";
  } else {
    text += "weight " + std::to_string(best.weight) + ", ";
    text += best.optimal() ? "optimal\n"
                           : "at most " + std::to_string(best.bound) + " can be reached\n";
  }
  // fputs() may only fill the buffer, so a full disk or closed pipe can first show at the flush.
  if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0)
    return fail(std::string("standard output: ") + std::strerror(errno));
  return 0;
}
