/*
 * Lets the callbacks of both solvers poll a solve_watch, which ticks if due and then reports
 * whether the deadline has come.
 */
#include "mapopt/watch.h"

bool solve_watch::check() {
  const clock_type::time_point now = clock_type::now();
  if (tick && now - last >= every) {
    last = now;
    tick();
  }
  return now >= deadline;
}

int lp_watch::event(Event which) {
  if (which != endOfIteration) return -1;
  return watch_->check() ? 0 : -1;
}

CbcEventHandler::CbcAction tree_watch::event(CbcEvent) { return watch_->check() ? stop : noAction; }
