#include "mapopt/face.h"

#include <algorithm>

namespace {

// The steps one probe may take before it is left undecided.
constexpr int most_probe_steps = 4000;
// Passes of probing over all free columns.
constexpr int most_passes = 3;

// Columns fixed so far, and the exact rows through each column.
struct narrowing {
  narrowing(const exclusions& ex, const set_list& r, std::span<const int> exact,
            std::vector<signed char> f)
      : x(ex), rows(r), fixed(std::move(f)), tentative(fixed.size(), -1) {
    exact_of.resize(fixed.size());
    for (int e : exact) {
      for (int c : rows[static_cast<std::size_t>(e)])
        exact_of[static_cast<std::size_t>(c)].push_back(e);
    }
  }
  signed char value(int c) const {
    const auto u = static_cast<std::size_t>(c);
    return fixed[u] >= 0 ? fixed[u] : tentative[u];
  }
  // The one column of exact row `e` that may still be 1 when none is 1:
  // -2 when one is 1 already or two or more may be, -1 when none may be.
  int last_possible(int e) const {
    int possible = -1;
    for (int c : rows[static_cast<std::size_t>(e)]) {
      const signed char v = value(c);
      if (v == 1) return -2;
      if (v == 0) continue;
      if (possible >= 0) return -2;
      possible = c;
    }
    return possible;
  }
  bool follow(std::vector<int>& queue, bool probing);
  bool probe(int c);
  void fix(int c, signed char v);

  const exclusions& x;
  const set_list& rows;
  std::vector<signed char> fixed, tentative;
  std::vector<std::vector<int>> exact_of;
  std::vector<int> touched, queue;
};

// Follows the columns in `queue`, just set to their value: a column at 1
// sets all it excludes to 0, and an exact row left with one possible
// column sets it to 1. While probing the values are tentative. False when
// an exact row is left with no possible column (or a probe runs long,
// which counts as no contradiction found: true).
bool narrowing::follow(std::vector<int>& pending, bool probing) {
  int steps = 0;
  const auto set = [&](int c, signed char v) {
    const auto u = static_cast<std::size_t>(c);
    if (probing) {
      tentative[u] = v;
      touched.push_back(c);
    } else {
      fixed[u] = v;
    }
    pending.push_back(c);
  };
  while (!pending.empty()) {
    if (probing && ++steps > most_probe_steps) return true;
    const int c = pending.back();
    pending.pop_back();
    if (value(c) == 1) {
      for (int q : x.of(c)) {
        if (value(q) == 1) return false;
        if (value(q) < 0) set(q, 0);
      }
      continue;
    }
    for (int e : exact_of[static_cast<std::size_t>(c)]) {
      const int last = last_possible(e);
      if (last == -1) return false;
      if (last >= 0) set(last, 1);
    }
  }
  return true;
}

// Whether choosing column c leaves some exact row with no possible column.
bool narrowing::probe(int c) {
  touched.assign(1, c);
  tentative[static_cast<std::size_t>(c)] = 1;
  queue.assign(1, c);
  const bool fits = follow(queue, true);
  for (int t : touched) tentative[static_cast<std::size_t>(t)] = -1;
  queue.clear();
  return !fits;
}

void narrowing::fix(int c, signed char v) {
  fixed[static_cast<std::size_t>(c)] = v;
  queue.assign(1, c);
  follow(queue, false);
}

}  // namespace

count_face narrow_face(const exclusions& x, const set_list& rows, std::span<const int> exact,
                       std::vector<signed char> fixed) {
  narrowing n(x, rows, exact, std::move(fixed));
  std::vector<int> start;
  for (std::size_t c = 0; c < n.fixed.size(); ++c) {
    if (n.fixed[c] >= 0) start.push_back(static_cast<int>(c));
  }
  for (std::size_t e = 0; e < exact.size(); ++e)
    start.push_back(rows[static_cast<std::size_t>(exact[e])].front());
  n.follow(start, false);
  for (int pass = 0; pass < most_passes; ++pass) {
    bool changed = false;
    for (std::size_t c = 0; c < n.fixed.size(); ++c) {
      if (n.fixed[c] >= 0 || !n.probe(static_cast<int>(c))) continue;
      n.fix(static_cast<int>(c), 0);
      changed = true;
    }
    if (!changed) break;
  }
  count_face out;
  out.fixed = std::move(n.fixed);
  std::vector<char> seen(out.fixed.size(), 0);
  for (std::size_t s = 0; s < out.fixed.size(); ++s) {
    if (out.fixed[s] >= 0 || seen[s]) continue;
    std::vector<int> part(1, static_cast<int>(s));
    seen[s] = 1;
    for (std::size_t k = 0; k < part.size(); ++k) {
      for (int q : x.of(part[k])) {
        const auto u = static_cast<std::size_t>(q);
        if (out.fixed[u] < 0 && !seen[u]) {
          seen[u] = 1;
          part.push_back(q);
        }
      }
    }
    std::sort(part.begin(), part.end());
    out.parts.push_back(std::move(part));
  }
  return out;
}
