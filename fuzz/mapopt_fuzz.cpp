// Fuzz target: the optimiser on small maps made from any bytes, with
// weights or without and with cities left off the map or not, judged by an
// exhaustive search. The run must succeed; the placement must be valid and
// maximal under its model (judged from the rules themselves) and weigh at
// least as much as the placement it started from; the bound must be no
// less than the most weight any placement holds, and a run that says it is
// optimal must have that much.
// With the generous deadline a map this small must be proven; with the
// deadline already past the run takes its budget path. Any broken rule
// aborts, which the fuzzer reports as a crash.
//
// The bytes, all of them optional (a missing byte reads as 0):
//   0       bit 0: the deadline is already past; bit 1: the run starts from
//           the placement below instead of the passes'; bit 2: a city
//           without a label leaves the map; bits 3-4: no weights, weights
//           0-9, weights 0-10^9, or every weight 1 given
//   1       where the cities lie: span = 4 << (bits 6-7) units on each
//           axis; bits 0-2 place the span along x, bits 3-5 along y, as
//           `origin` says (inside, at either edge, or half off the map)
//   2 ...   five bytes a city, for up to `most` cities: x and y within the
//           span, character width % 9, character height % 13, and a byte
//           whose bits 0-1 give the name's length 1-4, bits 2-3 the
//           position the starting placement tries first and bit 4 that it
//           leaves the label out
//   2 + 5 * most ...  four bytes a city, little-endian: its weight, modulo
//           10 or 10^9 + 1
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

// The weights the bytes give, by kind (bits 3-4 of byte 0).
std::vector<std::int64_t> weights(const bytes& in, int cities) {
  const int kind = in[0] >> 3 & 3;
  std::vector<std::int64_t> w;
  for (int i = 0; kind != 0 && i < cities; ++i) {
    const std::size_t at = header + per_city * most + 4 * static_cast<std::size_t>(i);
    const std::int64_t v =
        in[at] | in[at + 1] << 8 | in[at + 2] << 16 | std::int64_t{in[at + 3]} << 24;
    w.push_back(kind == 1 ? v % 10 : kind == 2 ? v % 1000000001 : 1);
  }
  return w;
}

// The weight of the placement the run left, which must be valid and
// maximal under `rules` and count its labels in m.count.
std::int64_t check_placement(const map& m, const result_model& rules) {
  std::string why;
  if (!valid_and_maximal(m.fred, rules, &why)) {
    std::fprintf(stderr, "mapopt_fuzz: %s\n", why.c_str());
    broken("the placement is not valid and maximal", -1, -1);
  }
  int placed = 0;
  std::int64_t weight = 0;
  for (std::size_t i = 0; i < m.fred.size(); ++i) {
    placed += m.fred[i].placed();
    weight += m.fred[i].placed() ? rules.weight_of(i) : 0;
  }
  if (placed != m.count) broken("count is not the number of placed labels", placed, m.count);
  return weight;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const bytes in{data, size};
  const int cities =
      size <= header ? 0 : std::min<int>(most, static_cast<int>((size - header) / per_city));
  map m("maps", map_text(in, cities));
  if (!m.ok()) broken("the map does not read", -1, -1);
  labelling ask;
  ask.model.hide_unlabelled = (in[0] & 4) != 0;
  ask.model.weighted = (in[0] >> 3 & 3) != 0;
  ask.model.weight = weights(in, cities);
  const result_model& rules = ask.model;
  const std::int64_t best = heaviest_placement(m, rules);

  const bool past = (in[0] & 1) != 0;
  ask.passes = (in[0] & 2) != 0 ? other_start(m, in) : run_passes(m);
  std::int64_t started = 0;
  for (std::size_t i = 0; i < ask.passes.size(); ++i)
    started += ask.passes[i] != 0 ? rules.weight_of(i) : 0;
  // Far more than a map of this size needs, and within the fuzzer's
  // timeout of 10 s for one input.
  const auto deadline = past ? clock_type::now() - std::chrono::seconds(1)
                             : clock_type::now() + std::chrono::seconds(5);
  optimum result;
  std::string err;
  if (!optimise(m, ask, deadline, nullptr, &result, &err)) {
    std::fprintf(stderr, "mapopt_fuzz: %s\n", err.c_str());
    broken("the run failed", -1, -1);
  }

  const std::int64_t weight = check_placement(m, rules);
  const auto shown = [](std::int64_t v) {
    return static_cast<int>(std::min<std::int64_t>(v, INT32_MAX));
  };
  if (result.placed != m.count) broken("the run's count is not the labels placed", m.count, -1);
  if (result.weight != weight) broken("the run's weight is not the labels'", shown(weight), -1);
  if (weight < started) broken("less weight than the placement it started from", shown(weight), -1);
  if (weight > best) broken("more weight than any placement holds", shown(weight), shown(best));
  if (result.bound < best) broken("the bound is below the most weight", shown(result.bound), -1);
  if (result.optimal() && weight != best) broken("optimal, but not the most", shown(weight), -1);
  if (!past && !result.optimal())
    broken("a small map is not proven in the time", shown(weight), -1);
  return 0;
}
