// Keeps a solve to its deadline and lets it tell its progress now and
// then, from our own loops and from inside CLP's and CBC's.
#pragma once

#include <CbcEventHandler.hpp>
#include <ClpEventHandler.hpp>
#include <chrono>
#include <functional>

struct solve_watch {
  using clock_type = std::chrono::steady_clock;

  clock_type::time_point deadline = clock_type::time_point::max();
  // Told the progress, at most every `every`; may be empty.
  std::function<void()> tick;
  std::chrono::milliseconds every{100};
  clock_type::time_point last{};

  double left() const {
    return std::chrono::duration<double>(deadline - clock_type::now()).count();
  }
  // Calls tick when `every` has passed since the last call. True when the
  // deadline has come.
  bool check();
};

// Stops CLP's simplex at the watch's deadline (the model's status then says
// stopped by an event) and ticks while it iterates.
class lp_watch : public ClpEventHandler {
 public:
  explicit lp_watch(solve_watch* w) : watch_(w) {}
  int event(Event which) override;
  // CLP copies its handler with its model.
  ClpEventHandler* clone() const override { return new lp_watch(*this); }

 private:
  solve_watch* watch_;
};

// Stops CBC's search at the watch's deadline and ticks between its nodes.
class tree_watch : public CbcEventHandler {
 public:
  explicit tree_watch(solve_watch* w) : watch_(w) {}
  CbcAction event(CbcEvent which) override;
  CbcEventHandler* clone() const override { return new tree_watch(*this); }

 private:
  solve_watch* watch_;
};
