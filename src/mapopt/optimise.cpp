#include "mapopt/optimise.h"

#include <algorithm>
#include <numeric>
#include <optional>

#include "mapopt/cliques.h"
#include "mapopt/conflicts.h"
#include "mapopt/packing.h"
#include "mapopt/reduce.h"
#include "occupancy.h"

namespace {

using clock_type = std::chrono::steady_clock;

// The most indices the model's sets may hold: 2^24 of them take 64 MiB a
// copy, which keeps a run within its memory on any map (docs/mapopt.md).
constexpr std::size_t most_model_items = std::size_t{1} << 24;
// The most pair work (pair_work()) a group may take to be modelled.
constexpr std::size_t most_pair_work = std::size_t{1} << 26;
// How far past the deadline the choice of the heaviest first may go: its
// whole point is the run whose budget ran out, but on 32767 labels in a
// crowd its tests took 0.1 s.
constexpr auto heaviest_late = std::chrono::milliseconds(50);

// One group as a packing problem over its positions, in the order of
// group::positions.
struct part {
  const group* g = nullptr;
  packing problem;
  std::optional<packing_solver> solver;
  std::vector<char> chosen;  // the best placement found so far
  std::int64_t value = 0;    // its weight
  std::int64_t bound = 0;    // proven bound on the group's weight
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
    const int city = c.at(positions[i]).city;
    row.clear();
    for (; i < positions.size() && c.at(positions[i]).city == city; ++i)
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

// The weights of the positions `positions` numbers.
std::vector<std::int64_t> weights_of(const conflicts& c, std::span<const int> positions) {
  std::vector<std::int64_t> w;
  for (int i : positions) w.push_back(c.at(i).weight);
  return w;
}

// The groups as packing problems, each starting from the passes' labels.
// A group the deadline or its size leaves without a model keeps them, with
// its bound the cover of its known sets.
std::vector<part> make_parts(const conflicts& c, const reduced& red,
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
    p.problem.weight = weights_of(c, g.positions);
    std::vector<int> city;
    for (std::size_t i = 0; i < n; ++i) {
      p.problem.prefer[i] = c.at(g.positions[i]).agrees ? 1 : 0;
      if (p.problem.prefer[i]) p.value += p.problem.weight[i];
      city.push_back(static_cast<int>(i));
      if (i + 1 == n || c.at(g.positions[i + 1]).city != c.at(g.positions[i]).city) {
        p.problem.cities.add(city);
        city.clear();
      }
    }
    p.problem.start = p.problem.prefer;
    p.chosen = p.problem.start;
    // Each city holds one label at most.
    for (int city : g.cities) p.bound += c.ask.weight_of(city);
    p.problem.most = p.bound;
    // A group of one city places its label where the passes put it, or
    // else at its first usable position.
    if (g.cities.size() == 1) {
      if (std::find(p.chosen.begin(), p.chosen.end(), 1) == p.chosen.end()) p.chosen[0] = 1;
      p.value = p.bound;
      continue;
    }
    for (std::size_t i = 0; i < n; ++i)
      local[static_cast<std::size_t>(g.positions[i])] = static_cast<int>(i);
    std::optional<set_list> rows;
    if (clock_type::now() < deadline && pair_work(red, g) <= most_pair_work)
      rows = clique_rows(c, red, in, g, local, deadline);
    if (rows) {
      p.problem.rows = std::move(*rows);
      p.modelled = true;
    } else {
      p.bound =
          std::min(p.bound, cover_bound(p.problem.weight,
                                        known_cliques(c, g.positions, red.sets, g.sets, local), {},
                                        deadline));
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
    now->weight += parts[i].value;
    now->bound += parts[i].bound;
  }
  now->groups = static_cast<int>(order.size());
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return parts[a].g->positions.size() < parts[b].g->positions.size();
  });
  const auto tell = [&] {
    if (report) report(*now);
  };
  // Takes in the group's weight and bound as its solver has them now.
  const auto account = [&](part& p) {
    const packing_result& r = p.solver->result();
    const std::int64_t bound = std::min(p.bound, r.bound);
    now->weight += r.count - p.value;
    now->bound += bound - p.bound;
    p.value = r.count;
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
  // Every group's relaxation before any group's search, so that a search
  // that takes the rest of the budget leaves the others their bounds: on
  // a map of towns of 4000 cities weighted by Zipf's law, under
  // --hide-unlabelled, the bound fell from 12% above the placement to 0.5%.
  for (std::size_t i : order) {
    part& p = parts[i];
    p.solver->relax(deadline);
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

// Places on `trial`, a copy of the map whose labels are all unplaced, a
// choice among `positions` (indices into c.positions): the heaviest first,
// among equals a city's at the passes' position first and then in the
// model's order, each where it fits with those before. A city whose
// positions were all tried was refused at each for good (a label once
// placed stays), so over all the usable positions the choice is maximal.
// Made after the deadline, it stops at `stop`, its positions tried so far
// placed: false then. On a crowd of 32767 flat labels a test can take
// microseconds.
bool heaviest_first(const conflicts& c, std::vector<int> positions, clock_type::time_point stop,
                    map* trial) {
  std::stable_sort(positions.begin(), positions.end(), [&](int a, int b) {
    const position &p = c.at(a), &q = c.at(b);
    return p.weight != q.weight ? p.weight > q.weight : p.agrees > q.agrees;
  });
  occupancy board(*trial, c.ask.model.hide_unlabelled);
  for (std::size_t k = 0; k < positions.size(); ++k) {
    if (k % 256 == 0 && clock_type::now() >= stop) return false;
    const position& at = c.at(positions[k]);
    if (trial->fred[static_cast<std::size_t>(at.city)].placed() ||
        board.test(at.city, at.r) != free_position)
      continue;
    trial->put(at.city, at.code);
    board.add(at.city);
  }
  return true;
}

// With weights, each group whose choice is not proven the heaviest takes
// that of heaviest_first() over its positions where that weighs more: one
// that the deadline or its size left without a model, or whose solve the
// deadline cut short, may still hold the passes' labels. A group's
// positions exclude none outside it, so the groups' choices are made
// together and each stands beside whatever the others keep. On
// uniform-4x4-len3to8-20000 by Zipf's weights, whose one group is not
// modelled within --seconds 1, the weight placed rose from 2.2 x 10^9 to
// 8.6 x 10^9.
void take_heaviest_first(const map& bare, const conflicts& c, std::vector<part>& parts,
                         clock_type::time_point stop) {
  if (!c.ask.model.weighted) return;
  std::vector<int> positions;
  for (const part& p : parts) {
    if (p.value < p.bound)
      positions.insert(positions.end(), p.g->positions.begin(), p.g->positions.end());
  }
  if (positions.empty()) return;
  map heavy = bare;
  heaviest_first(c, std::move(positions), stop, &heavy);
  for (part& p : parts) {
    if (p.value >= p.bound) continue;
    std::vector<char> chosen(p.chosen.size(), 0);
    std::int64_t value = 0;
    for (std::size_t k = 0; k < chosen.size(); ++k) {
      const position& at = c.at(p.g->positions[k]);
      const city& ci = heavy.fred[static_cast<std::size_t>(at.city)];
      if (!ci.placed() || ci.position != at.code) continue;
      chosen[k] = 1;
      value += at.weight;
    }
    if (value <= p.value) continue;
    p.chosen = std::move(chosen);
    p.value = value;
  }
}

// Puts the placement on the map through the occupancy test of the model,
// which must find every chosen position free; then any label that still
// has a free position takes it, the passes' first, so that the result is
// maximal.
bool assemble(map& m, const conflicts& c, const std::vector<int>& taken,
              const std::vector<part>& parts, std::string* err) {
  occupancy board(m, c.ask.model.hide_unlabelled);
  const auto place = [&](int i, int code) {
    const rect r = position_rect(m.fred[static_cast<std::size_t>(i)], code);
    if (board.test(i, r) != free_position || m.fred[static_cast<std::size_t>(i)].placed()) {
      *err =
          "internal error: the placement found breaks the rules at city " + std::to_string(i + 1);
      return false;
    }
    m.put(i, code);
    board.add(i);
    return true;
  };
  for (int i = 0; i < static_cast<int>(m.fred.size()); ++i) {
    const int code = taken[static_cast<std::size_t>(i)];
    if (code != 0 && !place(i, code)) return false;
  }
  for (const part& p : parts) {
    for (std::size_t k = 0; k < p.chosen.size(); ++k) {
      if (!p.chosen[k]) continue;
      const position& at = c.at(p.g->positions[k]);
      if (!place(at.city, at.code)) return false;
    }
  }
  for (int i = 0; i < static_cast<int>(m.fred.size()); ++i) {
    const city& ci = m.fred[static_cast<std::size_t>(i)];
    const int first = c.ask.passes[static_cast<std::size_t>(i)];
    for (int k = 0; k <= 4 && !ci.placed(); ++k) {
      const int code = k == 0 ? first : k;
      if (code == 0) continue;
      if (board.test(i, position_rect(ci, code)) == free_position) {
        m.put(i, code);
        board.add(i);
      }
    }
  }
  return true;
}

// The bound of a map whose model is incomplete: the cover of its positions
// by the sets found and the cities' own, and no more than the weight of the
// cities that have a position; that alone when the deadline has passed.
std::int64_t unmodelled_bound(const conflicts& c, clock_type::time_point deadline) {
  std::int64_t cities = 0;
  for (std::size_t k = 0; k + 1 < c.first.size(); ++k) {
    if (c.first[k] < c.first[k + 1]) cities += c.ask.weight_of(static_cast<int>(k));
  }
  if (clock_type::now() >= deadline) return cities;
  std::vector<int> all(c.positions.size());
  std::iota(all.begin(), all.end(), 0);
  const set_list own = known_cliques(c, all, c.exclusive, {}, all);
  return std::min(cities, cover_bound(weights_of(c, all), own, c.exclusive, deadline));
}

// The weight of the labels placed on `m`.
std::int64_t placed_weight(const map& m, const labelling& ask) {
  std::int64_t w = 0;
  for (int i = 0; i < static_cast<int>(m.fred.size()); ++i) {
    if (m.fred[static_cast<std::size_t>(i)].placed()) w += ask.weight_of(i);
  }
  return w;
}

// A result above its bound, or below the passes' weight, would be a fault
// of the optimiser.
bool check(const optimum& result, std::int64_t floor, std::string* err) {
  if (result.weight > result.bound) {
    *err = "internal error: a weight of " + std::to_string(result.weight) +
           " placed, above the bound " + std::to_string(result.bound);
    return false;
  }
  if (result.weight < floor) {
    *err = "internal error: a weight of " + std::to_string(result.weight) +
           " placed, below the passes' " + std::to_string(floor);
    return false;
  }
  return true;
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

bool optimise(map& m, const labelling& ask, clock_type::time_point deadline,
              const std::function<void(const progress&)>& report, optimum* out, std::string* err) {
  // Model, reduce and split, solve, assemble, check.
  const conflicts c = find_conflicts(m, ask, deadline, most_model_items);
  progress now;
  now.weighted = ask.model.weighted;
  reduced red;
  std::vector<part> parts;
  if (c.complete) {
    red = reduce(c, deadline);
    parts = make_parts(c, red, deadline);
    for (int i = 0; i < static_cast<int>(red.placed.size()); ++i) {
      if (red.placed[static_cast<std::size_t>(i)] != 0) now.weight += ask.weight_of(i);
    }
    now.bound = now.weight;
    solve_parts(parts, deadline, report, &now);
    take_heaviest_first(m, c, parts, deadline + heaviest_late);
  } else {
    // Without the model every label keeps the passes' place.
    red.placed = ask.passes;
    now.bound = unmodelled_bound(c, deadline);
    if (report) report(now);
  }
  // With weights, a map without its model takes the choice of
  // heaviest_first() over all positions where that ends in time and
  // weighs more: maximal as it stands.
  std::optional<map> heavy;
  if (!c.complete && ask.model.weighted) {
    std::vector<int> all(c.positions.size());
    std::iota(all.begin(), all.end(), 0);
    heavy.emplace(m);
    if (!heaviest_first(c, std::move(all), deadline + heaviest_late, &*heavy)) heavy.reset();
  }
  if (!assemble(m, c, red.placed, parts, err)) return false;
  if (heavy && placed_weight(*heavy, ask) > placed_weight(m, ask)) m = std::move(*heavy);
  out->placed = m.count;
  out->weight = placed_weight(m, ask);
  out->bound = now.bound;
  std::int64_t floor = 0;
  for (int i = 0; i < static_cast<int>(ask.passes.size()); ++i) {
    if (ask.passes[static_cast<std::size_t>(i)] != 0) floor += ask.weight_of(i);
  }
  return check(*out, floor, err);
}