#include "mapopt/local_search.h"

#include <algorithm>
#include <random>

namespace {

// std::mt19937_64's sequence is the same on every platform; the
// distributions of <random> are not, so columns are drawn by remainders.
constexpr std::uint64_t seed = 20270101;
constexpr long rounds_between_looks = 64, moves_between_looks = 4096;

// The choice, with for each column the number and the weight of the chosen
// columns it excludes, and the columns changed since the log was cleared.
struct walker {
  walker(const exclusions& ex, std::span<const std::int64_t> w, const std::vector<char>& k,
         std::vector<char>& c)
      : x(ex),
        weight(w),
        keep(k),
        chosen(c),
        tight(c.size(), 0),
        held(c.size(), 0),
        queued(c.size(), 0),
        stamp(c.size(), 0),
        failed(c.size(), -1) {
    for (std::size_t v = 0; v < c.size(); ++v) {
      if (chosen[v]) flip(static_cast<int>(v), false, 1);
    }
  }

  bool in(int v) const { return chosen[static_cast<std::size_t>(v)] != 0; }

  // Chooses v (by 1) or unchooses it (by -1); a logged change queues its
  // neighbours, whose moves it may have opened.
  void flip(int v, bool log, int by) {
    const auto u = static_cast<std::size_t>(v);
    ++flips;
    chosen[u] = by > 0 ? 1 : 0;
    total += by * weight[u];
    kept += keep[u] ? by : 0;
    for (int q : x.of(v)) {
      tight[static_cast<std::size_t>(q)] += by;
      held[static_cast<std::size_t>(q)] += by * weight[u];
      if (log) push(q);
    }
    if (log) changed.push_back(v);
  }
  void push(int v) {
    if (queued[static_cast<std::size_t>(v)]) return;
    queued[static_cast<std::size_t>(v)] = 1;
    queue.push_back(v);
  }
  // Brings v in and takes out the chosen columns it excludes; not when one
  // of them is `locked`.
  bool bring_in(int v) {
    for (int q : x.of(v)) {
      if (q == locked && in(q)) return false;
    }
    for (int q : x.of(v)) {
      if (in(q)) flip(q, true, -1);
    }
    flip(v, true, 1);
    return true;
  }
  // Trades chosen v for columns that only v keeps out, when they weigh more
  // together: the heaviest first (those `keep` marks first among equals),
  // each where it fits. Not again while nothing has changed since it last
  // failed: each column that only v keeps out asks for the same trade.
  bool trade(int v) {
    if (v == locked || failed[static_cast<std::size_t>(v)] == flips) return false;
    ones.clear();
    for (int q : x.of(v)) {
      if (!in(q) && tight[static_cast<std::size_t>(q)] == 1) ones.push_back(q);
    }
    std::stable_sort(ones.begin(), ones.end(), [&](int a, int b) {
      const auto i = static_cast<std::size_t>(a), j = static_cast<std::size_t>(b);
      return weight[i] != weight[j] ? weight[i] > weight[j] : keep[i] > keep[j];
    });
    ++phase;
    std::int64_t sum = 0;
    taken.clear();
    for (int q : ones) {
      if (stamp[static_cast<std::size_t>(q)] == phase) continue;
      taken.push_back(q);
      sum += weight[static_cast<std::size_t>(q)];
      for (int r : x.of(q)) stamp[static_cast<std::size_t>(r)] = phase;
    }
    if (sum <= weight[static_cast<std::size_t>(v)]) {
      failed[static_cast<std::size_t>(v)] = flips;
      return false;
    }
    flip(v, true, -1);
    for (int q : taken) flip(q, true, 1);
    return true;
  }
  // Makes the moves that the queued columns offer until none is left (each
  // adds weight, so this ends) or the deadline comes.
  void settle(solve_watch* watch) {
    for (long looked = 0; !queue.empty(); ++looked) {
      if (looked % moves_between_looks == 0 && watch->check()) return;
      const int v = queue.back();
      queue.pop_back();
      const auto u = static_cast<std::size_t>(v);
      queued[u] = 0;
      if (in(v)) {
        trade(v);
      } else if (weight[u] > held[u]) {
        bring_in(v);
      } else if (tight[u] == 1) {
        const std::span<const int> near = x.of(v);
        trade(*std::find_if(near.begin(), near.end(), [&](int q) { return in(q); }));
      }
    }
  }
  void undo() {
    for (std::size_t k = changed.size(); k-- > 0;) flip(changed[k], false, in(changed[k]) ? -1 : 1);
    changed.clear();
  }

  const exclusions& x;
  std::span<const std::int64_t> weight;
  const std::vector<char>& keep;
  std::vector<char>& chosen;
  std::vector<int> tight;
  std::vector<std::int64_t> held;
  std::vector<char> queued;
  std::vector<long> stamp;   // marks what the trade in hand excludes
  std::vector<long> failed;  // per column, `flips` when its trade last failed
  std::vector<int> queue, changed, ones, taken;
  std::int64_t total = 0;
  long kept = 0;
  long phase = 0, flips = 0;
  int locked = -1;
};

}  // namespace

std::int64_t improve_by_local_search(const exclusions& x, std::span<const std::int64_t> weight,
                                     const std::vector<char>& keep, long rounds, solve_watch* watch,
                                     std::vector<char>* chosen) {
  const auto n = chosen->size();
  if (n == 0) return 0;
  walker w(x, weight, keep, *chosen);
  const std::int64_t before = w.total;
  for (std::size_t v = 0; v < n; ++v) w.push(static_cast<int>(v));
  w.settle(watch);
  w.changed.clear();
  std::mt19937_64 random(seed);
  for (long round = 0; round < rounds; ++round) {
    if (round % rounds_between_looks == 0 && watch->check()) break;
    // A column not chosen, the first from a random one on.
    std::size_t start = random() % n, v = start;
    while (w.in(static_cast<int>(v)) && (v = (v + 1) % n) != start) {
    }
    if (w.in(static_cast<int>(v))) break;
    const std::int64_t was = w.total;
    const long was_kept = w.kept;
    const int forced = static_cast<int>(v);
    w.locked = -1;
    w.bring_in(forced);
    // Half the rounds force in a second column, next to one the first put
    // out: a move of two that no single move reaches.
    if (random() % 2 == 0 && w.changed.size() >= 2) {
      const int out = w.changed[random() % (w.changed.size() - 1)];
      const std::span<const int> near = x.of(out);
      const int second = near[random() % near.size()];
      w.locked = forced;
      if (!w.in(second)) w.bring_in(second);
    }
    w.locked = forced;
    w.settle(watch);
    if (w.total < was || (w.total == was && w.kept < was_kept)) w.undo();
    w.changed.clear();
  }
  return w.total - before;
}
