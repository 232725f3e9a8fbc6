// Writes the synthetic weights that bench/mapopt-measure gives the
// optimiser for each map BASE.dat named, as weights files (one number per
// city, in the map's order):
//   BASE.zipf     the city of rank k weighs 10^9 / k, rounded down, the
//                 ranks in an order drawn at random: a few heavy cities
//                 among many light ones, as populations are;
//   BASE.uniform  each city an even draw from 0 to 10^9.
// Every number comes from std::mt19937's raw output with a fixed seed per
// kind, so the weights of a map are the same on every machine.
// Usage: mapopt_weights BASE...
#include <cstdint>
#include <cstdio>
#include <numeric>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "atomic_file.h"
#include "map.h"
#include "weights.h"

namespace {

std::string text_of(const std::vector<std::int64_t>& weights) {
  std::string text;
  for (std::int64_t w : weights) text += std::to_string(w) + '\n';
  return text;
}

std::vector<std::int64_t> zipf(std::size_t n) {
  std::mt19937 rng(1);
  std::vector<std::int64_t> rank(n);
  std::iota(rank.begin(), rank.end(), 1);
  // Fisher and Yates by the generator's raw output, which std::shuffle
  // does not promise to use the same way everywhere.
  for (std::size_t i = n; i > 1; --i) std::swap(rank[i - 1], rank[rng() % i]);
  for (std::int64_t& w : rank) w = most_weight / w;
  return rank;
}

std::vector<std::int64_t> uniform(std::size_t n) {
  std::mt19937 rng(2);
  std::vector<std::int64_t> weights(n);
  for (std::int64_t& w : weights) w = rng() % static_cast<std::uint32_t>(most_weight + 1);
  return weights;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: mapopt_weights BASE...\n");
    return 1;
  }
  for (int arg = 1; arg < argc; ++arg) {
    const std::string base = argv[arg];
    const map m(argv[arg]);
    std::string err;
    if (!m.ok() || !replace_file(base + ".zipf", text_of(zipf(m.fred.size())), &err) ||
        !replace_file(base + ".uniform", text_of(uniform(m.fred.size())), &err)) {
      std::fprintf(stderr, "mapopt_weights: %s\n", m.ok() ? err.c_str() : m.error().c_str());
      return 1;
    }
  }
  return 0;
}
