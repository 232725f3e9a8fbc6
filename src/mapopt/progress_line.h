// The optimiser's progress on a terminal.
#pragma once

#include <chrono>

#include "mapopt/optimise.h"

// The progress line on standard error, when it is a terminal: the labels
// placed (or, with weights, the weight placed), the bound and the time so far, redrawn at most ten
// times a second and never wider than the terminal, so that it never wraps onto a row that "\r"
// cannot reach. Cleared by clear_status_line().
struct progress_line {
  using clock_type = std::chrono::steady_clock;

  // The time shown counts from `start`.
  explicit progress_line(clock_type::time_point start);

  // Shows `p`, unless the line was drawn less than a tenth of a second ago.
  void show(const progress& p);

  bool on;  // standard error is a terminal
  clock_type::time_point began;
  clock_type::time_point last{};
  bool drawn = false;
};
