#include "mapopt/odd_cycles.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <queue>
#include <set>
#include <utility>

namespace {

// An odd closed walk (its first column again at its end) cut down to a
// simple odd cycle. A column met twice splits the walk into two closed
// walks, one of them odd; the lengths are not negative, so that one is
// no longer than the whole.
std::vector<int> simple_cycle(std::vector<int> walk) {
  for (;;) {
    bool split = false;
    for (std::size_t q = 1; q + 1 < walk.size() && !split; ++q) {
      for (std::size_t r = 0; r < q; ++r) {
        if (walk[r] != walk[q]) continue;
        const auto from = walk.begin() + static_cast<std::ptrdiff_t>(r);
        const auto to = walk.begin() + static_cast<std::ptrdiff_t>(q);
        if ((q - r) % 2 == 1) {
          walk = std::vector<int>(from, to + 1);
        } else {
          walk.erase(from, to);
        }
        split = true;
        break;
      }
    }
    if (!split) {
      walk.pop_back();
      return walk;
    }
  }
}

}  // namespace

std::vector<std::vector<int>> broken_odd_cycles(const exclusions& x, std::span<const double> value,
                                                double least, std::size_t most,
                                                solve_watch* watch) {
  std::vector<int> fractional;
  std::vector<int> local(value.size(), -1);
  for (std::size_t j = 0; j < value.size(); ++j) {
    if (value[j] > 1e-6 && value[j] < 1 - 1e-6) {
      local[j] = static_cast<int>(fractional.size());
      fractional.push_back(static_cast<int>(j));
    }
  }
  // The edges among the fractional columns, with their lengths; those of a
  // relaxation a little past a row's side count as 0.
  const std::size_t m = fractional.size();
  std::vector<std::size_t> start(m + 1, 0);
  std::vector<int> to;
  std::vector<double> length;
  for (std::size_t k = 0; k < m; ++k) {
    const int j = fractional[k];
    for (int q : x.of(j)) {
      const int at = local[static_cast<std::size_t>(q)];
      if (at < 0) continue;
      to.push_back(at);
      length.push_back(
          std::max(0.0, 1 - value[static_cast<std::size_t>(j)] - value[static_cast<std::size_t>(q)]));
    }
    start[k + 1] = to.size();
  }
  // A cycle of k columns of length L has values summing to (k - L) / 2:
  // above (k - 1) / 2 by `least` where L is at most 1 - 2 least.
  const double reach = 1 - 2 * least;
  constexpr double far = std::numeric_limits<double>::infinity();
  // The double cover: node 2k + side; an edge changes the side.
  std::vector<double> dist(2 * m, far);
  std::vector<int> from(2 * m, -1), touched;
  using entry = std::pair<double, int>;
  std::priority_queue<entry, std::vector<entry>, std::greater<>> heap;
  std::set<std::vector<int>> found;
  std::vector<std::vector<int>> out;
  for (std::size_t s = 0; s < m && out.size() < most; ++s) {
    if (s % 16 == 0 && watch->check()) break;
    for (int v : touched) {
      dist[static_cast<std::size_t>(v)] = far;
      from[static_cast<std::size_t>(v)] = -1;
    }
    touched.clear();
    heap = {};
    const int source = static_cast<int>(2 * s), target = source + 1;
    dist[static_cast<std::size_t>(source)] = 0;
    touched.push_back(source);
    heap.emplace(0.0, source);
    while (!heap.empty()) {
      const auto [d, v] = heap.top();
      heap.pop();
      if (d > dist[static_cast<std::size_t>(v)]) continue;
      if (v == target) break;
      const auto k = static_cast<std::size_t>(v / 2);
      const int other = 1 - v % 2;
      for (std::size_t e = start[k]; e < start[k + 1]; ++e) {
        const int w = 2 * to[e] + other;
        const double next = d + length[e];
        if (next > reach || next >= dist[static_cast<std::size_t>(w)]) continue;
        if (dist[static_cast<std::size_t>(w)] == far) touched.push_back(w);
        dist[static_cast<std::size_t>(w)] = next;
        from[static_cast<std::size_t>(w)] = v;
        heap.emplace(next, w);
      }
    }
    if (dist[static_cast<std::size_t>(target)] > reach) continue;
    std::vector<int> walk;
    for (int v = target; v != -1; v = from[static_cast<std::size_t>(v)])
      walk.push_back(fractional[static_cast<std::size_t>(v / 2)]);
    std::vector<int> cycle = simple_cycle(std::move(walk));
    double sum = 0;
    for (int c : cycle) sum += value[static_cast<std::size_t>(c)];
    if (sum - static_cast<double>(cycle.size() - 1) / 2 < least) continue;
    std::vector<int> key = cycle;
    std::sort(key.begin(), key.end());
    if (!found.insert(std::move(key)).second) continue;
    out.push_back(std::move(cycle));
  }
  return out;
}
