// Where the optimiser's time and bound go, group by group: for the largest
// groups of BASE.dat left by the reductions, their cities and positions,
// the rows of the sweep's sets and cities and the relaxation over them
// (the model before the largest sets), that relaxation after CBC's
// preprocessing (CglPreProcess), the rows of the largest sets and the
// relaxation over them, the root bound after the checked cuts, their
// rounds and the cuts kept (with those whose right-hand side the check
// raised) and refused, then the count, its bound, CBC's nodes and the
// seconds of both stages, each group with SECONDS of its own. A last line
// sums every group.
// Usage: mapopt_groups BASE [SECONDS [GROUPS]]
#include <CglPreProcess.hpp>
#include <CoinPackedMatrix.hpp>
#include <OsiClpSolverInterface.hpp>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "map.h"
#include "mapopt/cliques.h"
#include "mapopt/conflicts.h"
#include "mapopt/optimise.h"
#include "mapopt/packing.h"
#include "mapopt/reduce.h"

namespace {

using clock_type = std::chrono::steady_clock;

// The relaxation of "at most one of each row" over `columns` columns, and
// the same after CglPreProcess when `preprocessed` is given.
double relaxation(int columns, const set_list& rows, double* preprocessed) {
  std::vector<int> begins, lengths;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    begins.push_back(static_cast<int>(r == 0 ? 0 : rows.ends[r - 1]));
    lengths.push_back(static_cast<int>(rows[r].size()));
  }
  const std::vector<double> ones(rows.items.size(), 1.0), lo(rows.size(), -COIN_DBL_MAX),
      hi(rows.size(), 1.0), cl(static_cast<std::size_t>(columns), 0.0),
      ch(static_cast<std::size_t>(columns), 1.0), cost(static_cast<std::size_t>(columns), -1.0);
  const CoinPackedMatrix matrix(false, columns, static_cast<int>(rows.size()),
                                static_cast<CoinBigIndex>(rows.items.size()), ones.data(),
                                rows.items.data(), begins.data(), lengths.data());
  OsiClpSolverInterface lp;
  lp.messageHandler()->setLogLevel(0);
  lp.loadProblem(matrix, cl.data(), ch.data(), cost.data(), lo.data(), hi.data());
  for (int i = 0; i < columns; ++i) lp.setInteger(i);
  lp.initialSolve();
  if (preprocessed != nullptr) {
    CglPreProcess pre;
    pre.messageHandler()->setLogLevel(0);
    OsiSolverInterface* small = pre.preProcess(lp, false, 10);
    *preprocessed = -1;
    if (small != nullptr) {
      small->messageHandler()->setLogLevel(0);
      small->initialSolve();
      *preprocessed = -small->getObjValue();
    }
  }
  return -lp.getObjValue();
}

// The sweep's sets of a group and its cities' positions, over the indices
// `local` gives.
set_list sweep_rows(const conflicts& c, const reduced& red, const group& g,
                    const std::vector<int>& local) {
  set_list rows;
  std::vector<int> row;
  for (std::size_t i = 0; i < g.positions.size();) {
    const int city = c.positions[static_cast<std::size_t>(g.positions[i])].city;
    row.clear();
    for (; i < g.positions.size() &&
           c.positions[static_cast<std::size_t>(g.positions[i])].city == city;
         ++i)
      row.push_back(static_cast<int>(i));
    if (row.size() >= 2) rows.add(row);
  }
  for (int s : g.sets) {
    row.clear();
    for (int q : red.sets[static_cast<std::size_t>(s)])
      row.push_back(local[static_cast<std::size_t>(q)]);
    rows.add(row);
  }
  return rows;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: mapopt_groups BASE [SECONDS [GROUPS]]\n");
    return 2;
  }
  const double seconds = argc > 2 ? std::atof(argv[2]) : 10;
  const std::size_t shown = argc > 3 ? static_cast<std::size_t>(std::atoi(argv[3])) : 8;
  const map m(argv[1]);
  if (!m.ok()) {
    std::fprintf(stderr, "mapopt_groups: %s\n", m.error().c_str());
    return 1;
  }
  const std::vector<int> passes = run_passes(m);
  const int cities = static_cast<int>(m.fred.size());
  const conflicts c = find_conflicts(m, labelling{.passes = passes}, clock_type::time_point::max(),
                                     std::size_t{1} << 30);
  const reduced red = reduce(c, clock_type::time_point::max());
  const membership in(red.sets, c.positions.size());
  int taken = 0;
  for (int code : red.placed) taken += code != 0;
  std::vector<std::size_t> order;
  for (std::size_t k = 0; k < red.groups.size(); ++k) {
    if (red.groups[k].cities.size() > 1) order.push_back(k);
  }
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return red.groups[a].positions.size() > red.groups[b].positions.size();
  });
  std::printf(
      "%s: %d cities, %zu positions, %d placed by the reductions, %zu groups of more than one "
      "city\n",
      argv[1], cities, c.positions.size(), taken, order.size());
  std::printf(
      "| cities | positions | sweep rows | relaxation | preprocessed | largest sets | relaxation | "
      "after cuts | rounds | cuts (raised) | refused | count | bound | nodes | count s | "
      "preferred s |\n");
  std::printf(
      "|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
  double sums[6] = {};
  long count = 0, bound = 0;
  std::vector<int> local(c.positions.size(), -1);
  for (std::size_t k = 0; k < order.size(); ++k) {
    const group& g = red.groups[order[k]];
    for (std::size_t i = 0; i < g.positions.size(); ++i)
      local[static_cast<std::size_t>(g.positions[i])] = static_cast<int>(i);
    const int columns = static_cast<int>(g.positions.size());
    const set_list old_rows = sweep_rows(c, red, g, local);
    double preprocessed = 0;
    const double before = relaxation(columns, old_rows, &preprocessed);
    packing p;
    p.columns = columns;
    p.rows = *clique_rows(c, red, in, g, local, std::chrono::steady_clock::time_point::max());
    for (int i : g.positions) {
      const position& at = c.positions[static_cast<std::size_t>(i)];
      p.prefer.push_back(passes[static_cast<std::size_t>(at.city)] == at.code ? 1 : 0);
    }
    p.start = p.prefer;
    packing_solver solver(p);
    solver.more_columns(clock_type::time_point::max());
    solver.most_columns(clock_type::now() + std::chrono::duration_cast<clock_type::duration>(
                                                std::chrono::duration<double>(seconds)));
    solver.most_preferred(clock_type::now() + std::chrono::duration_cast<clock_type::duration>(
                                                  std::chrono::duration<double>(seconds)));
    const packing_result& r = solver.result();
    const double values[6] = {before,
                              preprocessed,
                              r.stats.relaxation,
                              r.stats.strengthened,
                              r.stats.count_seconds,
                              r.stats.preferred_seconds};
    for (int v = 0; v < 6; ++v) sums[v] += values[v];
    count += r.count;
    bound += std::min<long>(r.bound, static_cast<long>(g.cities.size()));
    if (k < shown) {
      std::printf(
          "| %zu | %d | %zu | %.2f | %.2f | %zu | %.2f | %.2f | %d | %ld (%ld) | %ld | %ld | %ld | "
          "%d "
          "| %.2f | %.2f |\n",
          g.cities.size(), columns, old_rows.size(), before, preprocessed, p.rows.size(),
          r.stats.relaxation, r.stats.strengthened, r.stats.rounds, r.stats.cuts, r.stats.wrong,
          r.stats.refused, r.count, r.bound, r.stats.nodes, r.stats.count_seconds,
          r.stats.preferred_seconds);
    }
    for (int i : g.positions) local[static_cast<std::size_t>(i)] = -1;
  }
  std::printf(
      "| all %zu groups | | | %.2f | %.2f | | %.2f | %.2f | | | | %ld | %ld | | %.2f | %.2f |\n",
      order.size(), sums[0], sums[1], sums[2], sums[3], count, bound, sums[4], sums[5]);
  return 0;
}
