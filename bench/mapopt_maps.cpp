// Writes the seeded random maps that bench/mapopt-measure gives the
// optimiser, one DIR/NAME.dat each, and lists their names on standard
// output. classic-N: N cities with labels of 30 by 7 units (5 letters of 5
// by 7) at points spread evenly over a 792 by 612 box in the middle of the
// map. small-N: N cities with labels of 6 by 2 units (2 letters of 2 by 2)
// at points spread evenly over the map.
// Usage: mapopt_maps DIR
#include <cstdio>
#include <random>
#include <string>

#include "atomic_file.h"

namespace {

// A map of `n` cities with names of `letters` letters of `w` by `h` units at
// points in [x0, x0 + width) x [y0, y0 + height). The points are taken
// from the generator's raw output, which the language fixes for a seed.
std::string random_map(unsigned seed, int n, int letters, int w, int h, int x0, int y0, int width,
                       int height) {
  std::mt19937 rng(seed);
  std::string text = std::to_string(n) + '\n';
  for (int i = 0; i < n; ++i) {
    const auto x = x0 + static_cast<int>(rng() % static_cast<unsigned>(width));
    const auto y = y0 + static_cast<int>(rng() % static_cast<unsigned>(height));
    text += std::to_string(x) + ' ' + std::to_string(y) + ' ' + std::to_string(w) + ' ' +
            std::to_string(h) + ' ' + std::string(static_cast<std::size_t>(letters), 'c') + '\n';
  }
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: mapopt_maps DIR\n");
    return 1;
  }
  const std::string dir = argv[1];
  struct kind {
    const char* name;
    int n;
  };
  const kind maps[] = {{"classic", 250},  {"classic", 500}, {"classic", 1000}, {"classic", 1500},
                       {"classic", 3000}, {"small", 1000},  {"small", 4000},   {"small", 10000},
                       {"small", 20000},  {"small", 32767}};
  unsigned seed = 1;
  for (const kind& k : maps) {
    const bool classic = std::string(k.name) == "classic";
    const std::string text = classic ? random_map(seed, k.n, 5, 5, 7, 104, 194, 792, 612)
                                     : random_map(seed, k.n, 2, 2, 2, 0, 0, 999, 999);
    const std::string name = std::string(k.name) + "-" + std::to_string(k.n);
    std::string err;
    if (!replace_file(dir + "/" + name + ".dat", text, &err)) {
      std::fprintf(stderr, "mapopt_maps: %s\n", err.c_str());
      return 1;
    }
    std::printf("%s\n", name.c_str());
    ++seed;
  }
  return 0;
}
