// The optimiser's solving parts against brute force: the exact search (by
// branch and bound and by elimination), the checked cuts, the largest sets
// of the model, the count's face, the cover bound and the packing solver's
// two stages.
#include <gtest/gtest.h>

#include <CglGomory.hpp>
#include <CoinPackedMatrix.hpp>
#include <OsiClpSolverInterface.hpp>
#include <OsiCuts.hpp>
#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "exhaustive_placement.h"
#include "map.h"
#include "mapopt/checked_cuts.h"
#include "mapopt/cliques.h"
#include "mapopt/conflicts.h"
#include "mapopt/face.h"
#include "mapopt/heaviest.h"
#include "mapopt/local_search.h"
#include "mapopt/odd_cycles.h"
#include "mapopt/optimise.h"
#include "mapopt/packing.h"
#include "mapopt/reduce.h"
#include "mapopt/row_pool.h"
#include "mapopt/safe_bound.h"
#include "mapopt/search.h"
#include "mapopt/watch.h"

namespace {

using clock_type = std::chrono::steady_clock;

// A small exclusion graph: which of `n` items exclude each other.
struct small_graph {
  int n = 0;
  std::vector<std::uint32_t> excludes;  // bit j of excludes[i]
  bool apart(int i, int j) const { return (excludes[static_cast<std::size_t>(i)] >> j & 1) == 0; }
};

// Every set of pairwise compatible items, by brute force.
std::vector<std::uint32_t> every_choice(const small_graph& g) {
  std::vector<std::uint32_t> out;
  const auto grow = [&](auto& self, int i, std::uint32_t set) -> void {
    if (i == g.n) {
      out.push_back(set);
      return;
    }
    self(self, i + 1, set);
    if ((g.excludes[static_cast<std::size_t>(i)] & set) == 0) self(self, i + 1, set | 1u << i);
  };
  grow(grow, 0, 0);
  return out;
}

double weight_of(std::uint32_t set, const std::vector<double>& w) {
  double sum = 0;
  for (std::size_t i = 0; i < w.size(); ++i) sum += (set >> i & 1) ? w[i] : 0;
  return sum;
}

// A random graph of `n` items with each pair excluding with chance `p`.
small_graph random_graph(std::mt19937& rng, int n, double p) {
  small_graph g{n, std::vector<std::uint32_t>(static_cast<std::size_t>(n), 0)};
  std::bernoulli_distribution edge(p);
  for (int i = 0; i < n; ++i) {
    for (int j = i + 1; j < n; ++j) {
      if (!edge(rng)) continue;
      g.excludes[static_cast<std::size_t>(i)] |= 1u << j;
      g.excludes[static_cast<std::size_t>(j)] |= 1u << i;
    }
  }
  return g;
}

// The pairs of a graph as rows of two.
set_list pair_rows(const small_graph& g) {
  set_list rows;
  for (int i = 0; i < g.n; ++i) {
    for (int j = i + 1; j < g.n; ++j) {
      if (!g.apart(i, j)) rows.add(std::vector<int>{i, j});
    }
  }
  return rows;
}

// One city of a random map, drawn in a fixed order: its point within
// `side` units of (x0, y0), a character width and height within the ranges
// given, and a name of 1 to `letters` letters.
std::string random_city(std::mt19937& rng, int x0, int y0, int side, std::pair<int, int> width,
                        std::pair<int, int> height, int letters) {
  const auto draw = [&](int lo, int hi) {
    return lo + static_cast<int>(rng() % static_cast<unsigned>(hi - lo + 1));
  };
  const int x = draw(x0, x0 + side - 1), y = draw(y0, y0 + side - 1);
  const int w = draw(width.first, width.second), h = draw(height.first, height.second);
  const int n = draw(1, letters);
  return std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(w) + " " +
         std::to_string(h) + " " + std::string(static_cast<std::size_t>(n), 'n') + "\n";
}

// The packing problems of a random crowded map's groups, with their rows
// as the optimiser makes them and the passes' labels to prefer.
std::vector<packing> map_packings(std::mt19937& rng, int cities, int side, int widest) {
  std::string text = std::to_string(cities) + "\n";
  for (int i = 0; i < cities; ++i) text += random_city(rng, 400, 400, side, {1, widest}, {1, 8}, 3);
  const map m("maps", text);
  const std::vector<int> passes = run_passes(m);
  const conflicts c = find_conflicts(m, labelling{.passes = passes}, clock_type::time_point::max(),
                                     std::size_t{1} << 30);
  const reduced red = reduce(c, clock_type::time_point::max());
  const membership in(red.sets, c.positions.size());
  std::vector<int> local(c.positions.size(), -1);
  std::vector<packing> out;
  for (const group& g : red.groups) {
    if (g.cities.size() < 2) continue;
    packing p;
    p.columns = static_cast<int>(g.positions.size());
    for (std::size_t i = 0; i < g.positions.size(); ++i)
      local[static_cast<std::size_t>(g.positions[i])] = static_cast<int>(i);
    p.rows = *clique_rows(c, red, in, g, local, std::chrono::steady_clock::time_point::max());
    std::vector<int> city;
    for (std::size_t k = 0; k < g.positions.size(); ++k) {
      const position& at = c.positions[static_cast<std::size_t>(g.positions[k])];
      p.prefer.push_back(passes[static_cast<std::size_t>(at.city)] == at.code ? 1 : 0);
      city.push_back(static_cast<int>(k));
      if (k + 1 == g.positions.size() ||
          c.positions[static_cast<std::size_t>(g.positions[k + 1])].city != at.city) {
        p.cities.add(city);
        city.clear();
      }
    }
    p.start = p.prefer;
    out.push_back(std::move(p));
  }
  return out;
}

// The exact search finds the heaviest compatible subset, and above a floor
// it reports it exactly; at or below, a bound no lower than the truth. So
// by branch and bound alone, by elimination, and by branch and bound where
// the elimination's tables would hold too much.
TEST(MapoptHeaviest, FindsTheHeaviestCompatibleSubset) {
  std::mt19937 rng(21);
  int eliminated = 0;
  for (int round = 0; round < 300; ++round) {
    // Up to 26 items, from sparse to dense: large enough that the bounds
    // must prune.
    const small_graph g = random_graph(rng, 1 + round % 26, 0.1 + 0.05 * (round % 12));
    std::vector<double> w(static_cast<std::size_t>(g.n));
    for (double& x : w) x = round % 3 == 0 ? 1.0 : 0.25 * static_cast<double>(1 + rng() % 8);
    double best = 0;
    for (std::uint32_t set : every_choice(g)) best = std::max(best, weight_of(set, w));
    // Heaviest first, as the search expects.
    std::vector<int> order(static_cast<std::size_t>(g.n));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
      return w[static_cast<std::size_t>(a)] > w[static_cast<std::size_t>(b)];
    });
    heaviest_search s;
    item_set all;
    for (int k = 0; k < g.n; ++k) {
      all.set(k);
      s.weight[k] = w[static_cast<std::size_t>(order[static_cast<std::size_t>(k)])];
      for (int j = 0; j < g.n; ++j) {
        if (!g.apart(order[static_cast<std::size_t>(k)], order[static_cast<std::size_t>(j)]))
          s.excludes[k].set(j);
      }
    }
    for (const long entries : {0L, 1L, long{1} << 20}) {
      s.most_entries = entries;
      for (const double floor : {-1.0, best - 0.125, best, best + 0.125}) {
        item_set chosen;
        s.nodes = 0;
        const double found = s.heaviest(all, floor, &chosen);
        eliminated += entries > 1 && s.nodes == 0;
        const auto where = [&] {
          return "round " + std::to_string(round) + " entries " + std::to_string(entries) +
                 " floor " + std::to_string(floor);
        };
        if (best > floor) {
          ASSERT_DOUBLE_EQ(best, found) << where();
          double sum = 0;
          for (int k = 0; k < g.n; ++k) {
            if (!chosen.has(k)) continue;
            sum += s.weight[k];
            EXPECT_TRUE((chosen & s.excludes[k]).empty()) << where();
          }
          EXPECT_DOUBLE_EQ(best, sum) << where();
        } else {
          EXPECT_LE(found, floor + 1e-12) << where();
          EXPECT_GE(found, best - 1e-12) << where();
        }
      }
    }
  }
  // The elimination answered, not the branch and bound behind it.
  EXPECT_GT(eliminated, 4 * 250);
}

// Every odd cycle found is a simple cycle of the graph, of odd length,
// that the values break by the least asked for, and so its cut holds for
// every choice; the odd holes of seven and nine columns at one half each
// are found, and so is a hole of five reached along a tail, the shortest
// odd walk from the tail's end going round it; a watch whose deadline has
// passed finds none.
TEST(MapoptOddCycles, AreSimpleBrokenOddCyclesOfTheGraph) {
  std::mt19937 rng(32);
  std::uniform_real_distribution<double> half(0.0, 0.6);
  solve_watch watch;
  int cycles = 0;
  for (int round = 0; round < 200; ++round) {
    const small_graph g = random_graph(rng, 8 + round % 13, 0.15 + 0.05 * (round % 5));
    const exclusions x(pair_rows(g), g.n);
    std::vector<double> value(static_cast<std::size_t>(g.n));
    for (double& v : value) v = rng() % 4 == 0 ? 0.0 : half(rng);
    const double least = 0.01;
    for (const std::vector<int>& cycle : broken_odd_cycles(x, value, least, 50, &watch)) {
      ++cycles;
      const auto k = cycle.size();
      ASSERT_GE(k, 3u);
      EXPECT_EQ(k % 2, 1u);
      std::uint32_t set = 0;
      double sum = 0;
      for (std::size_t i = 0; i < k; ++i) {
        EXPECT_FALSE(g.apart(cycle[i], cycle[(i + 1) % k])) << "round " << round;
        set |= 1u << cycle[i];
        sum += value[static_cast<std::size_t>(cycle[i])];
      }
      EXPECT_EQ(static_cast<std::size_t>(std::popcount(set)), k) << "round " << round;
      EXPECT_GE(sum, static_cast<double>(k - 1) / 2 + least - 1e-9);
      for (std::uint32_t choice : every_choice(g))
        EXPECT_LE(std::popcount(choice & set), static_cast<int>(k - 1) / 2);
    }
  }
  EXPECT_GT(cycles, 100) << cycles;
  for (const int n : {7, 9}) {
    set_list rows;
    for (int i = 0; i < n; ++i) rows.add(std::vector<int>{i, (i + 1) % n});
    const exclusions hole(rows, n);
    const std::vector<double> value(static_cast<std::size_t>(n), 0.5);
    const auto found = broken_odd_cycles(hole, value, 0.01, 50, &watch);
    ASSERT_EQ(found.size(), 1u) << n;
    EXPECT_EQ(found[0].size(), static_cast<std::size_t>(n));
    solve_watch late;
    late.deadline = clock_type::now();
    EXPECT_TRUE(broken_odd_cycles(hole, value, 0.01, 50, &late).empty());
  }
  set_list tail;  // 0 - 1 - 2, and 2 to 6 a hole of five
  for (const auto& [a, b] : {std::pair{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 2}})
    tail.add(std::vector<int>{a, b});
  const auto found =
      broken_odd_cycles(exclusions(tail, 7), std::vector<double>(7, 0.5), 0.01, 50, &watch);
  ASSERT_EQ(found.size(), 1u);
  std::vector<int> hole = found[0];
  std::sort(hole.begin(), hole.end());
  EXPECT_EQ(hole, (std::vector<int>{2, 3, 4, 5, 6}));
}

// Every cut the checked generator keeps holds for every choice that meets
// the rows, and the proven most of a cut's columns is the true one.
// Loads the relaxation of rows "at most one of these" with `cost` per
// column (minimised) into *lp.
void load_packing(const set_list& rows, const std::vector<double>& cost,
                  OsiClpSolverInterface* lp) {
  std::vector<int> index(rows.items), begins, lengths;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    begins.push_back(static_cast<int>(r == 0 ? 0 : rows.ends[r - 1]));
    lengths.push_back(static_cast<int>(rows[r].size()));
  }
  const auto n = static_cast<int>(cost.size());
  const std::vector<double> ones(index.size(), 1.0), lo(rows.size(), -COIN_DBL_MAX),
      hi(rows.size(), 1.0), cl(cost.size(), 0.0), ch(cost.size(), 1.0);
  const CoinPackedMatrix matrix(false, n, static_cast<int>(rows.size()),
                                static_cast<CoinBigIndex>(index.size()), ones.data(), index.data(),
                                begins.data(), lengths.data());
  lp->messageHandler()->setLogLevel(0);
  lp->loadProblem(matrix, cl.data(), ch.data(), cost.data(), lo.data(), hi.data());
}

TEST(MapoptCheckedCuts, KeepOnlyCutsEveryChoiceMeets) {
  std::mt19937 rng(22);
  int kept = 0;
  for (int round = 0; round < 120; ++round) {
    const small_graph g = random_graph(rng, 8 + round % 12, 0.25 + 0.02 * (round % 10));
    const set_list rows = pair_rows(g);
    if (rows.size() == 0) continue;
    const std::vector<std::uint32_t> all = every_choice(g);
    // The cut a.x <= b for random a: the proven most against brute force.
    const membership in(rows, static_cast<std::size_t>(g.n));
    std::vector<int> columns(static_cast<std::size_t>(g.n));
    std::iota(columns.begin(), columns.end(), 0);
    std::vector<double> a(columns.size());
    for (double& x : a) x = static_cast<double>(static_cast<int>(rng() % 9) - 3) / 3;
    double truth = 0;
    for (std::uint32_t set : all) truth = std::max(truth, weight_of(set, a));
    double most = -1;
    ASSERT_TRUE(most_over_choices(rows, in, columns, a, &most));
    EXPECT_NEAR(truth, most, 1e-9) << "round " << round;
    // The generator on the relaxation of the rows.
    OsiClpSolverInterface lp;
    load_packing(rows, std::vector<double>(columns.size(), -1.0), &lp);
    for (int i = 0; i < g.n; ++i) lp.setInteger(i);
    lp.initialSolve();
    solve_watch watch;
    checked_gomory cuts(rows, g.n, &watch);
    for (int pass = 0; pass < 3 && lp.isProvenOptimal(); ++pass) {
      OsiCuts found;
      cuts.generateCuts(lp, found);
      for (int k = 0; k < found.sizeRowCuts(); ++k) {
        const OsiRowCut& cut = found.rowCut(k);
        ++kept;
        for (std::uint32_t set : all) {
          double ax = 0;
          for (int e = 0; e < cut.row().getNumElements(); ++e)
            ax += (set >> cut.row().getIndices()[e] & 1) ? cut.row().getElements()[e] : 0;
          EXPECT_LE(ax, cut.ub() + 1e-9) << "round " << round << " cut " << k;
          EXPECT_GE(ax, cut.lb() - 1e-9) << "round " << round << " cut " << k;
        }
      }
      if (found.sizeRowCuts() == 0) break;
      lp.applyCuts(found);
      lp.resolve();
    }
  }
  EXPECT_GT(kept, 50);
}

// Rows set aside come back where a solution breaks them, so that the
// relaxation's optimum is that of all its rows under any fixings, and
// come back in their order, before the rows added since.
TEST(MapoptRowPool, SolvesAsAllRowsAndRestoresTheirOrder) {
  std::mt19937 rng(31);
  int set_aside = 0, put_back = 0;
  for (int round = 0; round < 60; ++round) {
    const small_graph g = random_graph(rng, 10 + round % 15, 0.2 + 0.02 * (round % 8));
    const set_list rows = pair_rows(g);
    if (rows.size() == 0) continue;
    std::vector<double> cost(static_cast<std::size_t>(g.n));
    for (double& c : cost) c = -static_cast<double>(1 + rng() % 9);
    OsiClpSolverInterface all, some;
    load_packing(rows, cost, &all);
    load_packing(rows, cost, &some);
    all.initialSolve();
    // Every third row stays; the others come back as solutions break them.
    std::vector<char> keep(rows.size());
    for (std::size_t r = 0; r < keep.size(); ++r) keep[r] = r % 3 == 0;
    row_pool pool;
    pool.set_aside(some, keep);
    set_aside += pool.aside();
    const auto solve = [&] {
      do {
        some.resolve();
      } while (some.isProvenOptimal() && pool.put_back_broken(some, 1e-6) > 0);
    };
    solve();
    ASSERT_TRUE(some.isProvenOptimal()) << "round " << round;
    EXPECT_NEAR(all.getObjValue(), some.getObjValue(), 1e-7) << "round " << round;
    for (int j = 0; j < g.n; j += 3) {
      all.setColBounds(j, 1.0, 1.0);
      some.setColBounds(j, 1.0, 1.0);
      all.resolve();
      const int before = pool.aside();
      solve();
      put_back += before - pool.aside();
      ASSERT_EQ(all.isProvenOptimal(), some.isProvenOptimal()) << "round " << round;
      if (all.isProvenOptimal()) {
        EXPECT_NEAR(all.getObjValue(), some.getObjValue(), 1e-7) << "round " << round;
      }
      all.setColBounds(j, 0.0, 1.0);
      some.setColBounds(j, 0.0, 1.0);
    }
    std::vector<int> columns(static_cast<std::size_t>(g.n));
    std::iota(columns.begin(), columns.end(), 0);
    const std::vector<double> ones(columns.size(), 1.0);
    some.addRow(g.n, columns.data(), ones.data(), -COIN_DBL_MAX, 2.0);
    all.addRow(g.n, columns.data(), ones.data(), -COIN_DBL_MAX, 2.0);
    pool.restore(some);
    EXPECT_FALSE(pool.moved());
    ASSERT_EQ(some.getNumRows(), all.getNumRows()) << "round " << round;
    const CoinPackedMatrix& a = *all.getMatrixByRow();
    const CoinPackedMatrix& b = *some.getMatrixByRow();
    for (int r = 0; r < all.getNumRows(); ++r) {
      const CoinShallowPackedVector x = a.getVector(r), y = b.getVector(r);
      EXPECT_TRUE(std::equal(x.getIndices(), x.getIndices() + x.getNumElements(), y.getIndices(),
                             y.getIndices() + y.getNumElements()))
          << "round " << round << " row " << r;
      EXPECT_EQ(all.getRowUpper()[r], some.getRowUpper()[r]) << "round " << round;
    }
    all.resolve();
    some.resolve();
    EXPECT_NEAR(all.getObjValue(), some.getObjValue(), 1e-7) << "round " << round;
  }
  EXPECT_GT(set_aside, 100);
  EXPECT_GT(put_back, 10);
}

// safe_bound() holds for any duals, so for a relaxation stopped after a
// few iterations as for its optimum, and for duals of either sign and of
// any size; at the optimum it is the relaxation's value rounded down.
// Weights up to 10^9 and columns fixed at 1, as the exact search fixes
// them.
TEST(MapoptSafeBound, AnyDualsBoundEveryChoice) {
  std::mt19937 rng(37);
  int stopped = 0;
  for (int round = 0; round < 80; ++round) {
    const small_graph g = random_graph(rng, 8 + round % 14, 0.15 + 0.03 * (round % 8));
    const set_list rows = pair_rows(g);
    if (rows.size() == 0) continue;
    const std::int64_t most = round % 2 ? 1000000000 : 9;
    std::vector<std::int64_t> w(static_cast<std::size_t>(g.n));
    for (std::int64_t& x : w)
      x = static_cast<std::int64_t>(rng() % static_cast<unsigned>(most + 1));
    const int fixed = round % 3 == 0 ? static_cast<int>(rng() % static_cast<unsigned>(g.n)) : -1;
    std::int64_t truth = -1;
    for (std::uint32_t set : every_choice(g)) {
      if (fixed >= 0 && (set >> fixed & 1) == 0) continue;
      std::int64_t sum = 0;
      for (int i = 0; i < g.n; ++i) sum += (set >> i & 1) ? w[static_cast<std::size_t>(i)] : 0;
      truth = std::max(truth, sum);
    }
    std::vector<double> cost(w.size());
    for (std::size_t i = 0; i < w.size(); ++i) cost[i] = -static_cast<double>(w[i]);
    for (int iterations : {0, 1, 2, 4, 1000000}) {
      OsiClpSolverInterface lp;
      load_packing(rows, cost, &lp);
      if (fixed >= 0) lp.setColBounds(fixed, 1.0, 1.0);
      lp.setIntParam(OsiMaxNumIteration, iterations);
      lp.initialSolve();
      if (!lp.isProvenOptimal() && !lp.isProvenPrimalInfeasible()) ++stopped;
      if (lp.isProvenPrimalInfeasible()) continue;
      const std::int64_t b = safe_bound(lp, w);
      EXPECT_GE(b, truth) << "round " << round << " iterations " << iterations;
      if (lp.isProvenOptimal()) {
        EXPECT_LE(static_cast<double>(b), -lp.getObjValue() + 1e-6 * static_cast<double>(most))
            << "round " << round;
      }
    }
    OsiClpSolverInterface lp;
    load_packing(rows, cost, &lp);
    if (fixed >= 0) lp.setColBounds(fixed, 1.0, 1.0);
    std::vector<double> price(rows.size());
    for (int draw = 0; draw < 5; ++draw) {
      for (double& y : price)
        y = static_cast<double>(static_cast<int>(rng() % 2001) - 1000) * static_cast<double>(most) /
            1000.0;
      lp.setRowPrice(price.data());
      EXPECT_GE(safe_bound(lp, w), truth) << "round " << round << " draw " << draw;
    }
  }
  EXPECT_GT(stopped, 50);
}

// The model's rows: each a set of pairwise excluding positions, every
// excluding pair in one, none within another, and each as large as it can
// be unless a crowded position (excluding more than the search takes) is
// in it.
TEST(MapoptCliques, RowsAreLargestSetsAndHoldEveryPair) {
  std::mt19937 rng(23);
  int crowded_groups = 0;
  for (int round = 0; round < 60; ++round) {
    // Every fifth map a crowd in which positions exclude over 64 others,
    // every tenth all at one point, where none excludes fewer.
    const int cities = round % 5 == 0 ? 120 : 10 + round % 30;
    std::string text = std::to_string(cities) + "\n";
    const int side = round % 10 == 0 ? 1 : round % 5 == 0 ? 3 : 30;
    for (int i = 0; i < cities; ++i) text += random_city(rng, 500, 500, side, {0, 3}, {0, 8}, 2);
    const map m("maps", text);
    const conflicts c = find_conflicts(
        m, labelling{.passes = std::vector<int>(static_cast<std::size_t>(cities), 0)},
        clock_type::time_point::max(), std::size_t{1} << 30);
    const reduced red = reduce(c, clock_type::time_point::max());
    const membership in(red.sets, c.positions.size());
    std::vector<int> local(c.positions.size(), -1);
    for (const group& g : red.groups) {
      for (std::size_t i = 0; i < g.positions.size(); ++i)
        local[static_cast<std::size_t>(g.positions[i])] = static_cast<int>(i);
      const set_list rows =
          *clique_rows(c, red, in, g, local, std::chrono::steady_clock::time_point::max());
      const std::size_t n = g.positions.size();
      const auto excludes = [&](std::size_t a, std::size_t b) {
        const position& p = c.positions[static_cast<std::size_t>(g.positions[a])];
        const position& q = c.positions[static_cast<std::size_t>(g.positions[b])];
        return a != b && (p.city == q.city || overlap(p.r, q.r));
      };
      std::vector<std::size_t> degree(n, 0);
      for (std::size_t a = 0; a < n; ++a) {
        for (std::size_t b = 0; b < n; ++b) degree[a] += excludes(a, b);
      }
      const bool crowded =
          std::any_of(degree.begin(), degree.end(), [](std::size_t d) { return d > 64; });
      crowded_groups += crowded;
      std::vector<char> paired(n * n, 0);
      for (std::size_t r = 0; r < rows.size(); ++r) {
        const std::span<const int> row = rows[r];
        for (int a : row) {
          for (int b : row) {
            if (a == b) continue;
            EXPECT_TRUE(excludes(static_cast<std::size_t>(a), static_cast<std::size_t>(b))) << text;
            paired[static_cast<std::size_t>(a) * n + static_cast<std::size_t>(b)] = 1;
          }
        }
        if (crowded) continue;
        for (std::size_t o = 0; o < n; ++o) {
          const bool all = std::all_of(row.begin(), row.end(), [&](int a) {
            return excludes(o, static_cast<std::size_t>(a));
          });
          EXPECT_FALSE(all) << "row " << r << " could take " << o << " in\n" << text;
        }
      }
      for (std::size_t a = 0; a < n; ++a) {
        for (std::size_t b = 0; b < n; ++b) {
          if (excludes(a, b)) {
            EXPECT_TRUE(paired[a * n + b]) << a << " " << b << " in\n" << text;
          }
        }
      }
      // Nor does any row hold another, which would add nothing.
      for (std::size_t r = 0; r < rows.size(); ++r) {
        for (std::size_t o = 0; o < rows.size(); ++o) {
          EXPECT_TRUE(o == r || !std::includes(rows[o].begin(), rows[o].end(), rows[r].begin(),
                                               rows[r].end()))
              << "row " << r << " is in row " << o << " of\n"
              << text;
        }
      }
    }
  }
  EXPECT_GT(crowded_groups, 0);
}

// The cover bound is never below the most labels that fit.
TEST(MapoptCliques, CoverBoundsTheMostLabels) {
  std::mt19937 rng(24);
  for (int round = 0; round < 150; ++round) {
    const int cities = 2 + round % 7;
    std::string text = std::to_string(cities) + "\n";
    for (int i = 0; i < cities; ++i) text += random_city(rng, 500, 500, 12, {0, 3}, {0, 5}, 1);
    const map m("maps", text);
    const conflicts c = find_conflicts(m, labelling{.passes = std::vector<int>(m.fred.size(), 0)},
                                       clock_type::time_point::max(), std::size_t{1} << 30);
    // The cities' own sets, then the sweep's.
    set_list own;
    for (std::size_t i = 0; i < c.positions.size();) {
      std::vector<int> row;
      for (const int city = c.positions[i].city;
           i < c.positions.size() && c.positions[i].city == city; ++i)
        row.push_back(static_cast<int>(i));
      own.add(row);
    }
    EXPECT_GE(cover_bound(std::vector<std::int64_t>(c.positions.size(), 1), own, c.exclusive,
                          clock_type::time_point::max()),
              exhaustive(m, nullptr).count)
        << text;
  }
}

// Narrowing by rows every choice of the most columns holds one column of
// keeps every such choice, and the best of them by the preferred columns
// is, part by part, the best of each part's choices of its most columns.
TEST(MapoptFace, NarrowingKeepsEveryChoiceOfTheMost) {
  std::mt19937 rng(25);
  int fixed_by_probing = 0, split = 0;
  for (int round = 0; round < 300; ++round) {
    const small_graph g = random_graph(rng, 6 + round % 14, 0.15 + 0.02 * (round % 10));
    const set_list rows = pair_rows(g);
    const std::vector<std::uint32_t> all = every_choice(g);
    int most = 0;
    for (std::uint32_t set : all) most = std::max(most, std::popcount(set));
    std::vector<std::uint32_t> best;
    for (std::uint32_t set : all) {
      if (std::popcount(set) == most) best.push_back(set);
    }
    // The rows every best choice holds a column of; half of them given.
    std::vector<int> exact;
    for (std::size_t r = 0; r < rows.size(); ++r) {
      const std::uint32_t mask = 1u << rows[r][0] | 1u << rows[r][1];
      if (rng() % 2 == 0 &&
          std::all_of(best.begin(), best.end(), [&](std::uint32_t s) { return (s & mask) != 0; }))
        exact.push_back(static_cast<int>(r));
    }
    const exclusions x(rows, g.n);
    const count_face face =
        narrow_face(x, rows, exact, std::vector<signed char>(static_cast<std::size_t>(g.n), -1));
    for (int i = 0; i < g.n; ++i) {
      const signed char f = face.fixed[static_cast<std::size_t>(i)];
      if (f < 0) continue;
      fixed_by_probing += 1;
      for (std::uint32_t s : best)
        EXPECT_EQ(f, static_cast<int>(s >> i & 1)) << "round " << round << " column " << i;
    }
    split += face.parts.size() > 1;
    // Preferred columns: the best by them, whole and part by part.
    std::uint32_t prefer = 0;
    for (int i = 0; i < g.n; ++i) prefer |= static_cast<std::uint32_t>(rng() % 2) << i;
    int whole = -1;
    for (std::uint32_t s : best) whole = std::max(whole, std::popcount(s & prefer));
    std::uint32_t ones = 0;
    for (int i = 0; i < g.n; ++i)
      ones |= (face.fixed[static_cast<std::size_t>(i)] == 1 ? 1u : 0u) << i;
    int by_parts = std::popcount(ones & prefer), count = std::popcount(ones);
    for (const std::vector<int>& part : face.parts) {
      std::uint32_t mask = 0;
      for (int i : part) mask |= 1u << i;
      int part_most = -1, part_prefer = -1;
      for (std::uint32_t s : all) {
        if ((s & ~mask) != 0) continue;
        const int k = std::popcount(s), p = std::popcount(s & prefer);
        if (k > part_most || (k == part_most && p > part_prefer)) {
          part_most = k;
          part_prefer = p;
        }
      }
      by_parts += part_prefer;
      count += part_most;
    }
    EXPECT_EQ(most, count) << "round " << round;
    EXPECT_EQ(whole, by_parts) << "round " << round;
  }
  EXPECT_GT(fixed_by_probing, 0);
  EXPECT_GT(split, 0);
}

// The most columns of `p` and, among choices of that many, the most
// preferred, by the exact search with weights that put the count first;
// then the solver's two stages against them, with the first choices
// before them when asked.
void expect_both_stages_best(const packing& p, bool first_choices = false) {
  const exclusions x(p.rows, p.columns);
  std::vector<int> columns(static_cast<std::size_t>(p.columns));
  std::iota(columns.begin(), columns.end(), 0);
  std::vector<double> w(columns.size());
  for (std::size_t i = 0; i < w.size(); ++i) w[i] = p.columns + 1 + p.prefer[i];
  std::vector<int> best;
  const double found = heaviest_choice(x, columns, w, -1, 100000000, &best);
  ASSERT_FALSE(std::isnan(found));
  long most = 0, kept = 0;
  for (int c : best) {
    ++most;
    kept += p.prefer[static_cast<std::size_t>(c)];
  }
  packing_solver solver(p);
  if (first_choices) solver.more_columns(clock_type::time_point::max());
  solver.most_columns(clock_type::time_point::max());
  solver.most_preferred(clock_type::time_point::max());
  const packing_result& r = solver.result();
  EXPECT_TRUE(r.proven);
  EXPECT_TRUE(r.best_kept);
  EXPECT_EQ(most, r.count);
  EXPECT_EQ(most, r.bound);
  long chosen = 0, preferred = 0;
  for (std::size_t i = 0; i < r.chosen.size(); ++i) {
    chosen += r.chosen[i];
    preferred += r.chosen[i] && p.prefer[i];
    if (!r.chosen[i]) continue;
    for (int q : x.of(static_cast<int>(i))) EXPECT_FALSE(r.chosen[static_cast<std::size_t>(q)]);
  }
  EXPECT_EQ(most, chosen);
  EXPECT_EQ(kept, preferred);
}

// The solver's two stages on the groups of crowded maps; and again after
// the first choices, told the most beforehand (as a group whose every
// label fits is told its cities' count), so that the count may settle
// without a relaxation and the preferred stage starts without one. Groups
// whose every city is labelled take the preferred stage's road for them.
TEST(MapoptPacking, BothStagesFindTheBest) {
  std::mt19937 rng(26);
  int large = 0, settled_first = 0, every_city = 0;
  for (int round = 0; round < 24; ++round) {
    for (packing& p : map_packings(rng, 40 + 10 * (round % 8), 50 + 5 * (round % 6), 3)) {
      if (p.columns > most_items) continue;
      large += p.columns > 64;
      expect_both_stages_best(p);
      packing_solver first(p);
      first.most_columns(clock_type::time_point::max());
      p.most = first.result().count;
      expect_both_stages_best(p, true);
      packing_solver told(p);
      told.more_columns(clock_type::time_point::max());
      settled_first += told.result().count == p.most;
      every_city += p.most == static_cast<long>(p.cities.size());
    }
  }
  EXPECT_GT(large, 0);
  EXPECT_GT(settled_first, 0);
  EXPECT_GT(every_city, 0);
}

// Counts on dense rows, which the exact search proves rather than CBC:
// random graphs whose rows of pairs hold more than eight entries a column,
// against every choice.
TEST(MapoptPacking, DenseCountsAreTheMost) {
  std::mt19937 rng(29);
  int dense = 0, searched = 0;
  for (int round = 0; round < 40; ++round) {
    const small_graph g = random_graph(rng, 16 + round % 8, 0.5 + 0.02 * (round % 10));
    packing p;
    p.columns = g.n;
    p.rows = pair_rows(g);
    p.start.assign(static_cast<std::size_t>(g.n), 0);
    p.prefer.assign(static_cast<std::size_t>(g.n), 0);
    dense += p.rows.items.size() > 8 * static_cast<std::size_t>(g.n);
    std::int64_t most = 0;
    for (std::uint32_t set : every_choice(g))
      most = std::max(most, std::int64_t{std::popcount(set)});
    packing_solver solver(p);
    solver.most_columns(clock_type::time_point::max());
    const packing_result& r = solver.result();
    EXPECT_TRUE(r.proven) << "round " << round;
    EXPECT_EQ(most, r.count) << "round " << round;
    EXPECT_EQ(most, r.bound) << "round " << round;
    searched += r.stats.nodes > 0;
  }
  EXPECT_GT(dense, 30) << dense;
  EXPECT_GT(searched, 3) << searched;
}

// Dense rows, as crowds make under --hide-unlabelled: 13000 columns on a
// line, each excluding the nine on either side, every window of ten a row
// (ten rows a column), in cities of three. The rows are consecutive ones,
// so the relaxation is whole and its optimum the most, which a pass along
// the line finds. The first choices' regions (on a problem of more than
// 12000 columns), the relax() regions' bound and every bound after them,
// at deadlines that cut the relaxations anywhere, stay at or above the
// most, and without one the most is proven.
TEST(MapoptPacking, DenseRowsNeverBoundBelowTheMost) {
  constexpr int n = 13000, reach = 9;
  std::mt19937 rng(28);
  for (const bool weighted : {false, true}) {
    packing p;
    p.columns = n;
    std::uniform_int_distribution<std::int64_t> weight(0, 1000000000);
    for (int i = 0; i < n; ++i) {
      p.weight.push_back(weighted ? weight(rng) : 1);
      if (i + reach < n) {
        std::vector<int> row(reach + 1);
        std::iota(row.begin(), row.end(), i);
        p.rows.add(row);
      }
      // Cities of three neighbours, which the rows exclude already.
      if (i % 3 == 0) {
        std::vector<int> city;
        for (int j = i; j < std::min(n, i + 3); ++j) city.push_back(j);
        p.cities.add(city);
      }
    }
    p.start.assign(n, 0);
    p.prefer.assign(n, 0);
    std::vector<std::int64_t> best(n + 1, 0);  // best[i]: the most of columns below i
    for (std::size_t i = 0, r = reach; i < n; ++i)
      best[i + 1] = std::max(best[i], p.weight[i] + best[i >= r ? i - r : 0]);
    const std::int64_t most = best[n];
    for (const double seconds : {0.0, 0.002, 0.005, 0.02, 0.2, -1.0}) {
      const auto deadline =
          seconds < 0 ? clock_type::time_point::max()
                      : clock_type::now() + std::chrono::duration_cast<clock_type::duration>(
                                                std::chrono::duration<double>(seconds));
      packing_solver solver(p);
      solver.more_columns(deadline);
      EXPECT_GE(solver.result().bound, most) << weighted << " " << seconds;
      solver.relax(deadline);
      EXPECT_GE(solver.result().bound, most) << weighted << " " << seconds;
      solver.most_columns(deadline);
      const packing_result& r = solver.result();
      EXPECT_GE(r.bound, most) << weighted << " " << seconds;
      EXPECT_LE(r.count, most);
      int last = -reach - 1;
      for (int i = 0; i < n; ++i) {
        if (!r.chosen[static_cast<std::size_t>(i)]) continue;
        EXPECT_GT(i - last, reach);
        last = i;
      }
      if (seconds < 0) {
        EXPECT_TRUE(r.proven);
        EXPECT_EQ(most, r.count);
      }
    }
  }
}

// A chain of k labels moved along a row: city i has columns a_i and b_i,
// b_i excludes a_(i+1), and a last city has a_(k+1) alone. From b_1..b_k
// no trade of one for two adds a column, and the chain that moves every
// label to its a adds the last city's.
TEST(MapoptChains, MoveARowOfLabelsToMakeRoom) {
  for (int k = 1; k <= 40; ++k) {
    const auto a = [](int i) { return 2 * i; };
    const auto b = [](int i) { return 2 * i + 1; };
    packing p;
    p.columns = 2 * k + 1;
    std::vector<char> chosen(static_cast<std::size_t>(p.columns), 0);
    for (int i = 0; i < k; ++i) {
      p.rows.add(std::vector<int>{a(i), b(i)});
      p.rows.add(std::vector<int>{b(i), a(i + 1)});
      chosen[static_cast<std::size_t>(b(i))] = 1;
    }
    const exclusions x(p.rows, p.columns);
    const std::vector<char> keep(chosen.size(), 0);
    std::vector<char> traded = chosen;
    EXPECT_EQ(k == 1 ? 1 : 0, improve_by_swaps(x, keep, 1000000, &traded)) << k;
    EXPECT_EQ(1, improve_by_chains(x, keep, 1000000, &chosen)) << k;
    for (int i = 0; i <= k; ++i) EXPECT_TRUE(chosen[static_cast<std::size_t>(a(i))]) << k;
  }
}

// On random graphs, chains keep a choice that meets the rows and never
// lose a column; the start a choice by least degree, often improvable.
TEST(MapoptChains, KeepAChoiceAndNeverLoseAColumn) {
  std::mt19937 rng(31);
  int gained = 0;
  for (int round = 0; round < 200; ++round) {
    const small_graph g = random_graph(rng, 20 + round % 12, 0.08 + 0.02 * (round % 5));
    const set_list rows = pair_rows(g);
    const exclusions x(rows, g.n);
    std::vector<char> keep(static_cast<std::size_t>(g.n));
    for (char& k : keep) k = static_cast<char>(rng() % 2);
    std::vector<char> chosen(keep.size(), 0);
    for (std::size_t i = 0; i < chosen.size(); ++i) {
      if (rng() % 3 != 0) continue;
      bool fits = true;
      for (int q : x.of(static_cast<int>(i))) fits = fits && !chosen[static_cast<std::size_t>(q)];
      chosen[i] = fits ? 1 : 0;
    }
    const long before = std::count(chosen.begin(), chosen.end(), 1);
    const int added = improve_by_chains(x, keep, 1000000, &chosen);
    EXPECT_EQ(before + added, std::count(chosen.begin(), chosen.end(), 1));
    gained += added > 0;
    for (std::size_t i = 0; i < chosen.size(); ++i) {
      if (!chosen[i]) continue;
      for (int q : x.of(static_cast<int>(i))) EXPECT_FALSE(chosen[static_cast<std::size_t>(q)]);
    }
  }
  EXPECT_GT(gained, 0);
}

// On random graphs with weights small and large, from random choices, the
// local search keeps a choice that meets the rows, says what it gained,
// leaves no column heavier than the chosen ones it excludes, makes the
// same choice again, and mostly ends at the heaviest.
TEST(MapoptLocalSearch, KeepsAChoiceAndEndsWhereNoMoveGains) {
  std::mt19937 rng(43);
  int heaviest = 0;
  const int graphs = 300;
  for (int round = 0; round < graphs; ++round) {
    const small_graph g = random_graph(rng, 12 + round % 14, 0.1 + 0.03 * (round % 6));
    const set_list rows = pair_rows(g);
    const exclusions x(rows, g.n);
    std::vector<std::int64_t> weight(static_cast<std::size_t>(g.n));
    const std::uint32_t most = round % 3 == 1 ? 10 : 1000000001;
    for (std::int64_t& w : weight) w = round % 3 == 0 ? 1 : static_cast<std::int64_t>(rng() % most);
    std::vector<char> keep(weight.size()), start(weight.size(), 0);
    for (char& k : keep) k = static_cast<char>(rng() % 2);
    for (int i = 0; i < g.n; ++i) {
      bool fits = rng() % 2 == 0;
      for (int q : x.of(i)) fits = fits && !start[static_cast<std::size_t>(q)];
      start[static_cast<std::size_t>(i)] = fits ? 1 : 0;
    }
    const auto total = [&](const std::vector<char>& c) {
      std::int64_t sum = 0;
      for (std::size_t i = 0; i < c.size(); ++i) sum += c[i] ? weight[i] : 0;
      return sum;
    };
    solve_watch watch;
    std::vector<char> chosen = start, again = start;
    const std::int64_t gained = improve_by_local_search(x, weight, keep, 3L * g.n, &watch, &chosen);
    improve_by_local_search(x, weight, keep, 3L * g.n, &watch, &again);
    EXPECT_EQ(chosen, again);
    EXPECT_GE(gained, 0);
    EXPECT_EQ(total(start) + gained, total(chosen));
    for (int i = 0; i < g.n; ++i) {
      const auto u = static_cast<std::size_t>(i);
      std::int64_t near = 0;
      for (int q : x.of(i)) {
        const auto v = static_cast<std::size_t>(q);
        near += chosen[v] ? weight[v] : 0;
        EXPECT_FALSE(chosen[u] && chosen[v]);
      }
      EXPECT_TRUE(chosen[u] || weight[u] <= near);
    }
    std::uint32_t set = 0;
    for (int i = 0; i < g.n; ++i) set |= chosen[static_cast<std::size_t>(i)] ? 1u << i : 0;
    std::vector<double> w(weight.begin(), weight.end());
    double best = 0;
    for (std::uint32_t c : every_choice(g)) best = std::max(best, weight_of(c, w));
    heaviest += weight_of(set, w) == best;
  }
  EXPECT_GE(heaviest, graphs * 9 / 10);
}

// And on random graphs with a row per excluding pair, whose relaxation
// is far from whole: the count's face then leaves the whole problem one
// part, and the preferred columns take CBC's search.
TEST(MapoptPacking, BothStagesFindTheBestOnAWholeFace) {
  std::mt19937 rng(27);
  for (int round = 0; round < 40; ++round) {
    const int n = 24 + round % 4 * 4;
    std::bernoulli_distribution edge(6.0 / n), preferred(0.5);
    packing p;
    p.columns = n;
    for (int i = 0; i < n; ++i) {
      for (int j = i + 1; j < n; ++j) {
        if (edge(rng)) p.rows.add(std::vector<int>{i, j});
      }
      p.prefer.push_back(preferred(rng) ? 1 : 0);
    }
    p.start.assign(static_cast<std::size_t>(n), 0);
    expect_both_stages_best(p);
    // Preferred columns that meet the rows and leave room for more, as
    // the passes' labels of a group whose reductions freed room do: the
    // best may then hold them all.
    const exclusions x(p.rows, p.columns);
    for (int i = 0; i < n; ++i) {
      auto& keep = p.prefer[static_cast<std::size_t>(i)];
      for (int q : x.of(i)) keep = keep && !(q < i && p.prefer[static_cast<std::size_t>(q)]);
    }
    expect_both_stages_best(p);
  }
}

TEST(MapoptWatch, TicksAtMostSoOftenAndStopsAtTheDeadline) {
  int ticks = 0;
  solve_watch w;
  w.tick = [&] { ++ticks; };
  w.every = std::chrono::hours(1);
  w.last = clock_type::now();
  EXPECT_FALSE(w.check());
  EXPECT_EQ(0, ticks);
  w.every = std::chrono::milliseconds(0);
  EXPECT_FALSE(w.check());
  EXPECT_EQ(1, ticks);
  w.deadline = clock_type::now();
  EXPECT_TRUE(w.check());
  EXPECT_LE(w.left(), 0);
}

}  // namespace
