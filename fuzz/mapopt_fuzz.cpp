// Fuzz target: the optimiser on small maps made from any bytes, judged by
// an exhaustive search. The run must succeed; the placement must be valid
// (used() finds every placed label free) and maximal (no unplaced label
// has a free position) and hold at least as many labels as the placement
// it started from; the bound must be no less than the most labels any
// placement holds, and a run that says it is optimal must have that many.
// With the generous deadline a map this small must be proven; with the
// deadline already past the run takes its budget path. Any broken rule
// aborts, which the fuzzer reports as a crash.
//
// The bytes, all of them optional (a missing byte reads as 0):
//   0       bit 0: the deadline is already past; bit 1: the run starts from
//           the placement below instead of the passes'
//   1       where the cities lie: span = 4 << (bits 6-7) units on each
//           axis; bits 0-2 place the span along x, bits 3-5 along y, as
//           `origin` says (inside, at either edge, or half off the map)
//   2 ...   five bytes a city, for up to `most` cities: x and y within the
//           span, character width % 9, character height % 13, and a byte
//           whose bits 0-1 give the name's length 1-4, bits 2-3 the
//           position the starting placement tries first and bit 4 that it
//           leaves the label out
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "exhaustive_placement.h"
#include "map.h"
#include "mapopt/optimise.h"

namespace {

using clock_type = std::chrono::steady_clock;

// The most cities a map gets: the exhaustive search stays within about a
// millisecond.
constexpr int most = 8;
constexpr std::size_t header = 2, per_city = 5;

[[noreturn]] void broken(const char* rule, int city, int code) {
  std::fprintf(stderr, "mapopt_fuzz: %s (city %d, code %d)\n", rule, city, code);
  std::abort();
}

// The first coordinate of a span of `span` units along an axis, by `kind`.
int origin(int kind, int span) {
  switch (kind) {
    case 4:
      return 0;
    case 5:
      return limit - span;
    case 6:
      return -span / 2;
    case 7:
      return limit - span / 2;
    default:
      return (limit - span) / 2;
  }
}

// The input's bytes, 0 past the end.
struct bytes {
  const uint8_t* data;
  std::size_t size;
  int operator[](std::size_t i) const { return i < size ? data[i] : 0; }
};

// The maps.dat text of the cities the bytes describe.
std::string map_text(const bytes& in, int cities) {
  const int span = 4 << (in[1] >> 6);
  const int x0 = origin(in[1] & 7, span), y0 = origin(in[1] >> 3 & 7, span);
  std::string text = std::to_string(cities) + "\n";
  for (int i = 0; i < cities; ++i) {
    const std::size_t at = header + per_city * static_cast<std::size_t>(i);
    text += std::to_string(x0 + in[at] % span) + " " + std::to_string(y0 + in[at + 1] % span) +
            " " + std::to_string(in[at + 2] % 9) + " " + std::to_string(in[at + 3] % 13) + " " +
            std::string(static_cast<std::size_t>(in[at + 4] % 4 + 1), 'n') + "\n";
  }
  return text;
}

// A valid placement other than the passes': cities from the last to the
// first, each at the first free position of the cycle from the one its
// byte names, unless its byte leaves it out.
std::vector<int> other_start(const map& m, const bytes& in) {
  const auto n = static_cast<std::size_t>(m.num);
  std::vector<int> order(n), first(n);
  for (std::size_t i = 0; i < n; ++i) {
    order[i] = static_cast<int>(n - 1 - i);
    const int choice = in[header + per_city * i + 4];
    first[i] = (choice & 16) != 0 ? -1 : choice >> 2 & 3;
  }
  return placement_in_order(m, order, first);
}

// The placement the run left: every placed label at its position and free,
// no unplaced label with a free position, and `count` the labels placed.
int check_placement(const map& m) {
  int placed = 0;
  for (int i = 0; i < m.num; ++i) {
    const city& c = m.fred[static_cast<std::size_t>(i)];
    for (int code = 1; code <= 4; ++code) {
      const rect r = position_rect(c, code);
      const bool free = m.used(i, r.x1, r.y1, r.x2, r.y2) == 0;
      if (c.placed() && c.position == code) {
        if (c.posx != r.x1 || c.posy != r.y1) broken("corner is not that of its position", i, code);
        if (!free) broken("placed label is not free", i, code);
      } else if (!c.placed() && free) {
        broken("unplaced label has a free position", i, code);
      }
    }
    placed += c.placed();
  }
  if (placed != m.count) broken("count is not the number of placed labels", placed, m.count);
  return placed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const bytes in{data, size};
  const int cities =
      size <= header ? 0 : std::min<int>(most, static_cast<int>((size - header) / per_city));
  map m("maps", map_text(in, cities));
  if (!m.ok()) broken("the map does not read", -1, -1);
  const best_placement best = exhaustive(m, nullptr);

  const bool past = (in[0] & 1) != 0;
  const std::vector<int> start = (in[0] & 2) != 0 ? other_start(m, in) : run_passes(m);
  int started = 0;
  for (int code : start) started += code != 0;
  // Far more than a map of this size needs, and within the fuzzer's
  // timeout of 10 s for one input.
  const auto deadline = past ? clock_type::now() - std::chrono::seconds(1)
                             : clock_type::now() + std::chrono::seconds(5);
  optimum result;
  std::string err;
  if (!optimise(m, labelling{.passes = start}, deadline, nullptr, &result, &err)) {
    std::fprintf(stderr, "mapopt_fuzz: %s\n", err.c_str());
    broken("the run failed", -1, -1);
  }

  const int placed = check_placement(m);
  if (result.placed != placed) broken("the run's count is not the labels placed", placed, -1);
  if (placed < started) broken("fewer labels than the placement it started from", placed, started);
  if (placed > best.count) broken("more labels than any placement holds", placed, best.count);
  if (result.bound < best.count) broken("the bound is below the most labels", result.bound, -1);
  if (result.optimal() && placed != best.count) broken("optimal, but not the most", placed, -1);
  if (!past && !result.optimal()) broken("a small map is not proven in the time", placed, -1);
  return 0;
}
