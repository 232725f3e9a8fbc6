#include "mapopt/optimise.h"

#include <algorithm>
#include <numeric>
#include <optional>

#include "mapopt/cliques.h"
#include "mapopt/conflicts.h"
#include "mapopt/packing.h"
#include "mapopt/reduce.h"

namespace {

using clock_type = std::chrono::steady_clock;

// The most indices the model's sets may hold: 2^24 of them take 64 MiB a
// copy, which keeps a run within its memory on any map (docs/mapopt.md).
constexpr std::size_t most_model_items = std::size_t{1} << 24;
// The most pair work (pair_work()) a group may take to be modelled.
constexpr std::size_t most_pair_work = std::size_t{1} << 26;

// One group as a packing problem over its positions, in the order of
// group::positions.
struct part {
  const group* g = nullptr;
  packing problem;
  std::optional<packing_solver> solver;
  std::vector<char> chosen;  // the best placement found so far
  int value = 0;             // its labels
  int bound = 0;             // proven bound on the group's labels
  bool modelled = false;     // has its rows, to be solved
};

// The sets of pairwise excluding positions that the model has for the
// positions `local` numbers (-1 for none): each city's, and those of
// `sets` listed in `which`, cut to those positions.
set_list known_cliques(const conflicts& c, std::span<const int> positions, const set_list& sets,
                       std::span<const int> which, const std::vector<int>& local) {
  set_list out;
  std::vector<int> row;
  for (std::size_t i = 0; i < positions.size();) {
    const int city = c.positions[static_cast<std::size_t>(positions[i])].city;
    row.clear();
    for (; i < positions.size() && c.positions[static_cast<std::size_t>(positions[i])].city == city;
         ++i)
      row.push_back(local[static_cast<std::size_t>(positions[i])]);
    if (row.size() >= 2) out.add(row);
  }
  for (int s : which) {
    row.clear();
    for (int i : sets[static_cast<std::size_t>(s)]) {
      if (local[static_cast<std::size_t>(i)] >= 0)
        row.push_back(local[static_cast<std::size_t>(i)]);
    }
    if (row.size() >= 2) out.add(row);
  }
  return out;
}

// The work of knowing every pair of a group's positions that exclude each
// other: the squares of its sets' sizes. A group of more is left to its
// passes' labels with the bound of a cover by its sets: on a map where
// thousands of labels overlap at one place, pairs grow with the square of
// the crowd, and so would the time and memory of the model.
std::size_t pair_work(const reduced& red, const group& g) {
  std::size_t work = 0;
  for (int s : g.sets) {
    const std::size_t n = red.sets[static_cast<std::size_t>(s)].size();
    work += n * n;
  }
  return work;
}

// The groups as packing problems, each starting from the passes' labels.
// A group the deadline or its size leaves without a model keeps them, with
// its bound the cover of its known sets.
std::vector<part> make_parts(const conflicts& c, const reduced& red, const std::vector<int>& passes,
                             clock_type::time_point deadline) {
  const membership in(red.sets, c.positions.size());
  std::vector<int> local(c.positions.size(), -1);
  std::vector<part> parts(red.groups.size());
  for (std::size_t k = 0; k < parts.size(); ++k) {
    part& p = parts[k];
    const group& g = red.groups[k];
    p.g = &g;
    const std::size_t n = g.positions.size();
    p.problem.columns = static_cast<int>(n);
    p.problem.prefer.assign(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
      const position& at = c.positions[static_cast<std::size_t>(g.positions[i])];
      p.problem.prefer[i] = passes[static_cast<std::size_t>(at.city)] == at.code ? 1 : 0;
      p.value += p.problem.prefer[i];
    }
    p.problem.start = p.problem.prefer;
    p.chosen = p.problem.start;
    p.bound = static_cast<int>(g.cities.size());
    // A group of one city places its label where the passes put it, or
    // else at its first usable position.
    if (g.cities.size() == 1) {
      if (p.value == 0) p.chosen[0] = 1;
      p.value = p.bound = 1;
      continue;
    }
    for (std::size_t i = 0; i < n; ++i)
      local[static_cast<std::size_t>(g.positions[i])] = static_cast<int>(i);
    if (clock_type::now() >= deadline || pair_work(red, g) > most_pair_work) {
      p.bound = std::min(
          p.bound,
          cover_bound(n, known_cliques(c, g.positions, red.sets, g.sets, local), {}, deadline));
    } else {
      p.problem.rows = clique_rows(c, red, in, g, local);
      p.modelled = true;
    }
    for (int i : g.positions) local[static_cast<std::size_t>(i)] = -1;
  }
  return parts;
}

// Solves the groups of more than one city: small ones first, so that a
// budget running out leaves the fewest groups unsolved, and each group's
// count before any group's preferred labels, since the count is what the
// bound speaks of. Every group first gets the labels fast trades find, so
// that a short budget still places them. `now` holds the progress, updated
// as the groups' solves go, and told to `report` while they run.
void solve_parts(std::vector<part>& parts, clock_type::time_point deadline,
                 const std::function<void(const progress&)>& report, progress* now) {
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (parts[i].modelled) order.push_back(i);
    now->placed += parts[i].value;
    now->bound += parts[i].bound;
  }
  now->groups = static_cast<int>(order.size());
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return parts[a].g->positions.size() < parts[b].g->positions.size();
  });
  const auto tell = [&] {
    if (report) report(*now);
  };
  // Takes in the group's count and bound as its solver has them now; the
  // solver's bound without a solve counts positions, not cities.
  const auto account = [&](part& p) {
    const packing_result& r = p.solver->result();
    const int bound = std::min(p.bound, static_cast<int>(r.bound));
    now->placed += static_cast<int>(r.count) - p.value;
    now->bound += bound - p.bound;
    p.value = static_cast<int>(r.count);
    p.bound = bound;
    p.chosen = r.chosen;
  };
  tell();
  for (std::size_t i : order) {
    part& p = parts[i];
    p.solver.emplace(p.problem);
    p.solver->more_columns(deadline);
    account(p);
  }
  tell();
  for (std::size_t i : order) {
    part& p = parts[i];
    p.solver->on_progress([&] {
      account(p);
      tell();
    });
    p.solver->most_columns(deadline);
    account(p);
    ++now->solved;
    tell();
  }
  for (std::size_t i : order) {
    part& p = parts[i];
    p.solver->on_progress(tell);
    p.solver->most_preferred(deadline);
    p.chosen = p.solver->result().chosen;
    p.solver.reset();
  }
}

// Puts the placement on the map through its own occupancy test, which must
// find every chosen position free; then any label that still has a free
// position takes it, the passes' first, so that the result is maximal.
bool assemble(map& m, const conflicts& c, const std::vector<int>& taken,
              const std::vector<part>& parts, const std::vector<int>& passes, std::string* err) {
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
  for (int i = 0; i < static_cast<int>(m.fred.size()); ++i) {
    const int code = taken[static_cast<std::size_t>(i)];
    if (code != 0 && !place(i, code)) return false;
  }
  for (const part& p : parts) {
    for (std::size_t k = 0; k < p.chosen.size(); ++k) {
      if (!p.chosen[k]) continue;
      const position& at = c.positions[static_cast<std::size_t>(p.g->positions[k])];
      if (!place(at.city, at.code)) return false;
    }
  }
  for (int i = 0; i < static_cast<int>(m.fred.size()); ++i) {
    const city& ci = m.fred[static_cast<std::size_t>(i)];
    const int first = passes[static_cast<std::size_t>(i)];
    for (int k = 0; k <= 4 && !ci.placed(); ++k) {
      const int code = k == 0 ? first : k;
      if (code == 0) continue;
      const rect r = position_rect(ci, code);
      if (m.used(i, r.x1, r.y1, r.x2, r.y2) == 0) m.put(i, code);
    }
  }
  return true;
}

// The bound of a map whose model is incomplete: the cover of its positions
// by the sets found and the cities' own, and no more than the cities that
// have a position; those alone when the deadline has passed.
int unmodelled_bound(const conflicts& c, clock_type::time_point deadline) {
  int cities = 0;
  for (std::size_t i = 0; i < c.positions.size(); ++i)
    cities += i == 0 || c.positions[i].city != c.positions[i - 1].city;
  if (clock_type::now() >= deadline) return cities;
  std::vector<int> all(c.positions.size());
  std::iota(all.begin(), all.end(), 0);
  const set_list own = known_cliques(c, all, c.exclusive, {}, all);
  return std::min(cities, cover_bound(all.size(), own, c.exclusive, deadline));
}

// A result above its bound would be a fault of the optimiser.
bool check(const optimum& result, std::string* err) {
  if (result.placed <= result.bound) return true;
  *err = "internal error: " + std::to_string(result.placed) + " labels placed, above the bound " +
         std::to_string(result.bound);
  return false;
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
  // Model, reduce and split, solve, assemble, check.
  const conflicts c = find_conflicts(m, deadline, most_model_items);
  progress now;
  reduced red;
  std::vector<part> parts;
  if (c.complete) {
    red = reduce(c, passes, static_cast<int>(m.fred.size()), deadline);
    parts = make_parts(c, red, passes, deadline);
    for (int code : red.placed) now.placed += code != 0;
    now.bound = now.placed;
    solve_parts(parts, deadline, report, &now);
  } else {
    // Without the model every label keeps the passes' place.
    red.placed = passes;
    now.bound = unmodelled_bound(c, deadline);
    if (report) report(now);
  }
  if (!assemble(m, c, red.placed, parts, passes, err)) return false;
  out->placed = m.count;
  out->bound = now.bound;
  return check(*out, err);
}
