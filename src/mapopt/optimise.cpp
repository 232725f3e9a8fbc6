#include "mapopt/optimise.h"

#include <algorithm>
#include <numeric>

#include "mapopt/conflicts.h"
#include "mapopt/packing.h"

namespace {

using clock_type = std::chrono::steady_clock;

double seconds_until(clock_type::time_point deadline) {
  return std::chrono::duration<double>(deadline - clock_type::now()).count();
}

// One group as a packing problem over its positions, in the order of
// group::positions.
struct part {
  const group* g = nullptr;
  packing problem;
  std::vector<char> agrees;  // the position is where the passes put its label
  std::vector<char> chosen;  // the best placement found so far
  int value = 0;             // its labels
  int bound = 0;             // proven bound on the group's labels
  int passes = 0;            // labels the passes placed in it
};

// `local` has a place for every position; only the group's are written
// and read, so one vector serves all groups.
part make_part(const conflicts& c, const reduced& red, const group& g,
               const std::vector<int>& passes, std::vector<int>& local) {
  part p;
  p.g = &g;
  const std::size_t n = g.positions.size();
  p.problem.columns = static_cast<int>(n);
  for (std::size_t i = 0; i < n; ++i)
    local[static_cast<std::size_t>(g.positions[i])] = static_cast<int>(i);
  p.agrees.assign(n, 0);
  for (std::size_t i = 0; i < n; ++i) {
    const position& at = c.positions[static_cast<std::size_t>(g.positions[i])];
    p.agrees[i] = passes[static_cast<std::size_t>(at.city)] == at.code ? 1 : 0;
    p.passes += p.agrees[i];
  }
  // At most one position per city, then the overlapping sets.
  for (std::size_t i = 0; i < n;) {
    std::size_t j = i;
    std::vector<int> row;
    const int city = c.positions[static_cast<std::size_t>(g.positions[i])].city;
    for (; j < n && c.positions[static_cast<std::size_t>(g.positions[j])].city == city; ++j)
      row.push_back(static_cast<int>(j));
    if (row.size() > 1) p.problem.rows.push_back(std::move(row));
    i = j;
  }
  for (int s : g.sets) {
    std::vector<int> row;
    for (int i : red.sets[static_cast<std::size_t>(s)])
      row.push_back(local[static_cast<std::size_t>(i)]);
    p.problem.rows.push_back(std::move(row));
  }
  p.chosen = p.agrees;
  p.value = p.passes;
  p.bound = static_cast<int>(g.cities.size());
  return p;
}

// A group of one city: its label goes where the passes put it, or else at
// its first usable position.
void solve_alone(part& p) {
  if (p.value == 0) p.chosen[0] = 1;
  p.value = 1;
  p.bound = 1;
}

// The most labels the group holds.
void solve_count(part& p, clock_type::time_point deadline) {
  p.problem.weight.assign(p.chosen.size(), 1);
  p.problem.at_least = 0;
  p.problem.start = p.chosen;
  packing_result r = solve_packing(p.problem, seconds_until(deadline));
  p.chosen = std::move(r.chosen);
  p.value = static_cast<int>(r.value);
  // The solver's bound without a solve counts positions, not cities.
  p.bound = std::min(p.bound, static_cast<int>(r.bound));
}

// With the group's count held, as many labels as can be where the passes
// put them. Unless that is proven, the better of the two placements in hand.
void solve_agreement(part& p, clock_type::time_point deadline) {
  int agreeing = 0;
  for (std::size_t i = 0; i < p.chosen.size(); ++i) agreeing += p.chosen[i] && p.agrees[i];
  if (agreeing == p.passes) return;
  p.problem.weight.assign(p.agrees.begin(), p.agrees.end());
  p.problem.at_least = p.value;
  p.problem.start = p.chosen;
  packing_result r = solve_packing(p.problem, seconds_until(deadline));
  p.chosen = std::move(r.chosen);
}

}  // namespace

std::vector<int> run_passes(const map& m) {
  map passed = m;
  passed.count = 0;
  for (int k = 0; k < passes; ++k) passed.run();
  std::vector<int> codes(passed.fred.size(), 0);
  for (std::size_t i = 0; i < codes.size(); ++i) {
    if (passed.fred[i].placed()) codes[i] = passed.fred[i].position;
  }
  return codes;
}

bool optimise(map& m, const std::vector<int>& passes, clock_type::time_point deadline,
              const std::function<void(const progress&)>& report, optimum* out, std::string* err) {
  const conflicts c = find_conflicts(m);
  const reduced red = reduce(c, passes, static_cast<int>(m.fred.size()), deadline);
  std::vector<part> parts;
  parts.reserve(red.groups.size());
  std::vector<int> local(c.positions.size(), -1);
  for (const group& g : red.groups) parts.push_back(make_part(c, red, g, passes, local));

  // Small groups first, so that a budget running out leaves the fewest
  // groups unsolved; each group's count before any agreement, since the
  // count is what the bound speaks of.
  std::vector<std::size_t> order;
  progress now;
  for (int code : red.placed) now.placed += code != 0;
  now.bound = now.placed;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (parts[i].g->cities.size() == 1) {
      solve_alone(parts[i]);
    } else {
      order.push_back(i);
      ++now.groups;
    }
    now.placed += parts[i].value;
    now.bound += parts[i].bound;
  }
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return parts[a].g->positions.size() < parts[b].g->positions.size();
  });
  if (report) report(now);
  for (std::size_t i : order) {
    part& p = parts[i];
    now.placed -= p.value;
    now.bound -= p.bound;
    solve_count(p, deadline);
    now.placed += p.value;
    now.bound += p.bound;
    ++now.solved;
    if (report) report(now);
  }
  for (std::size_t i : order) solve_agreement(parts[i], deadline);

  // The placement goes on the map through its own occupancy test, which
  // must find every chosen position free.
  const auto place = [&](int i, int code) {
    const rect r = position_rect(m.fred[static_cast<std::size_t>(i)], code);
    if (m.used(i, r.x1, r.y1, r.x2, r.y2) != 0 || m.fred[static_cast<std::size_t>(i)].placed()) {
      *err =
          "internal error: the placement found breaks the rules at city " + std::to_string(i + 1);
      return false;
    }
    m.put(i, code);
    return true;
  };
  for (int i = 0; i < m.num; ++i) {
    if (red.placed[static_cast<std::size_t>(i)] != 0 &&
        !place(i, red.placed[static_cast<std::size_t>(i)]))
      return false;
  }
  for (const part& p : parts) {
    for (std::size_t k = 0; k < p.chosen.size(); ++k) {
      if (!p.chosen[k]) continue;
      const position& at = c.positions[static_cast<std::size_t>(p.g->positions[k])];
      if (!place(at.city, at.code)) return false;
    }
  }
  // Any label that still has a free position takes it, the passes' first.
  for (int i = 0; i < m.num; ++i) {
    const city& ci = m.fred[static_cast<std::size_t>(i)];
    if (ci.placed()) continue;
    const int first = passes[static_cast<std::size_t>(i)];
    for (int k = 0; k <= 4 && !ci.placed(); ++k) {
      const int code = k == 0 ? first : k;
      if (code == 0) continue;
      const rect r = position_rect(ci, code);
      if (m.used(i, r.x1, r.y1, r.x2, r.y2) == 0) m.put(i, code);
    }
  }
  out->placed = m.count;
  out->bound = now.bound;
  if (out->placed > out->bound) {
    *err = "internal error: " + std::to_string(out->placed) + " labels placed, above the bound " +
           std::to_string(out->bound);
    return false;
  }
  return true;
}
