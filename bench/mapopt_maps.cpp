// Writes the seeded random maps that bench/mapopt-measure gives the
// optimiser, one DIR/NAME.dat each, and lists them on standard output, one
// line each: the name, then "quick" for the maps of the quick subset or
// "full" for the others.
//
// classic-N: N cities with labels of 30 by 7 units (5 letters of 5 by 7) at
// points spread evenly over a 792 by 612 box in the middle of the map.
// small-N: N cities with labels of 6 by 2 units (2 letters of 2 by 2) at
// points spread evenly over the map.
//
// The other maps are named POINTS-WxH-lenA-B[-sharedS]-N: N cities whose
// characters are W by H units (a range such as 1to3 is drawn per city),
// with names of A to B letters, drawn per city. POINTS is "uniform" for
// points spread evenly over the whole map, or "towns" for a few dense towns
// with sparse country between them. With -sharedS, S in 100 cities take the
// point of a city before them instead of one of their own.
//
// grid-WxH-lenL-jitterJ-N: N cities on a regular lattice whose every label
// fits, names of L letters of W by H units. The lattice's pitch is the
// label's width and height plus 1 + J, and each point is moved by up to J
// units on each axis, the move drawn again (at the eighth try none) until
// the label above right of the point (position 4) fits beside those of the
// points drawn before it; so position 4 for every city places all the
// labels, while the passes, which try position 1 first, leave a few out.
//
// Every number comes from std::mt19937's raw output, which the language
// fixes for a seed, so the maps are the same on every machine.
// Usage: mapopt_maps DIR
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "atomic_file.h"

namespace {

// A map of `n` cities with names of `letters` letters of `w` by `h` units at
// points in [x0, x0 + width) x [y0, y0 + height).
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

struct range {
  int lo, hi;
};

// A number from [r.lo, r.hi].
int draw(std::mt19937& rng, range r) {
  return r.lo + static_cast<int>(rng() % static_cast<unsigned>(r.hi - r.lo + 1));
}

constexpr range on_map{0, 999};

// Where the points of a "towns" map gather: a centre, a spread and a share
// of the cities that live in the town.
struct town {
  int x, y;
  int spread;  // offsets reach up to twice this, most of them within it
  int weight;
};

// The points of a towns map: one in five cities out in the country, at an
// even spread over the map, the rest in a town chosen by weight, at an
// offset that is the sum of two even draws, so that a town is densest at
// its centre. Offsets that leave the map are drawn again.
struct town_points {
  std::vector<town> towns;
  int total_weight = 0;

  explicit town_points(std::mt19937& rng) {
    const int count = draw(rng, {6, 16});
    for (int t = 0; t < count; ++t) {
      const town c{draw(rng, on_map), draw(rng, on_map), draw(rng, {20, 120}), draw(rng, {1, 8})};
      towns.push_back(c);
      total_weight += c.weight;
    }
  }

  void point(std::mt19937& rng, int* x, int* y) const {
    if (draw(rng, {0, 4}) == 0) {
      *x = draw(rng, on_map);
      *y = draw(rng, on_map);
      return;
    }
    int pick = draw(rng, {0, total_weight - 1});
    std::size_t t = 0;
    while (pick >= towns[t].weight) pick -= towns[t++].weight;
    const town& c = towns[t];
    const range offset{-c.spread, c.spread};
    do {
      *x = c.x + draw(rng, offset) + draw(rng, offset);
      *y = c.y + draw(rng, offset) + draw(rng, offset);
    } while (*x < on_map.lo || *x > on_map.hi || *y < on_map.lo || *y > on_map.hi);
  }
};

// One map of the families beyond classic and small.
struct family {
  bool towns;
  range width, height;  // of a character, drawn per city
  range letters;        // of a name, drawn per city
  int shared;           // in 100 cities, those that take an earlier city's point
  int n;
  unsigned seed;
  bool quick;
};

std::string text_of(range r) {
  return r.lo == r.hi ? std::to_string(r.lo) : std::to_string(r.lo) + "to" + std::to_string(r.hi);
}

std::string name_of(const family& f) {
  std::string name = f.towns ? "towns-" : "uniform-";
  name += text_of(f.width) + "x" + text_of(f.height) + "-len" + text_of(f.letters) + "-";
  if (f.shared != 0) name += "shared" + std::to_string(f.shared) + "-";
  return name + std::to_string(f.n);
}

std::string family_map(const family& f) {
  std::mt19937 rng(f.seed);
  const town_points towns(rng);
  std::vector<int> xs, ys;
  std::string text = std::to_string(f.n) + '\n';
  for (int i = 0; i < f.n; ++i) {
    int x = 0, y = 0;
    if (i > 0 && draw(rng, {0, 99}) < f.shared) {
      const auto earlier = static_cast<std::size_t>(draw(rng, {0, i - 1}));
      x = xs[earlier];
      y = ys[earlier];
    } else if (f.towns) {
      towns.point(rng, &x, &y);
    } else {
      x = draw(rng, on_map);
      y = draw(rng, on_map);
    }
    xs.push_back(x);
    ys.push_back(y);
    const int w = draw(rng, f.width), h = draw(rng, f.height);
    const auto letters = static_cast<std::size_t>(draw(rng, f.letters));
    text += std::to_string(x) + ' ' + std::to_string(y) + ' ' + std::to_string(w) + ' ' +
            std::to_string(h) + ' ' + std::string(letters, 'c') + '\n';
  }
  return text;
}

// A jittered lattice of cities whose every label fits (grid-... above).
struct grid {
  int width, height;  // of a character
  int letters;
  int jitter;
  unsigned seed;
  bool quick;
};

std::string name_of(const grid& g) {
  return "grid-" + std::to_string(g.width) + "x" + std::to_string(g.height) + "-len" +
         std::to_string(g.letters) + "-jitter" + std::to_string(g.jitter);
}

struct point {
  int x, y;
};

std::string grid_map(const grid& g, std::string* name) {
  std::mt19937 rng(g.seed);
  const int w = (g.letters + 1) * g.width, h = g.height;
  // Whether the labels at position 4 of a and b overlap, or one holds the
  // other's point.
  const auto clash = [&](point a, point b) {
    const auto holds = [&](point l, point p) {
      return l.x < p.x && p.x <= l.x + w && l.y < p.y && p.y <= l.y + h;
    };
    return (std::abs(a.x - b.x) < w && std::abs(a.y - b.y) < h) || holds(a, b) || holds(b, a);
  };
  const range offset{-g.jitter, g.jitter};
  std::vector<point> points, above, row;
  for (int y = g.jitter; y + g.jitter + h + 1 <= on_map.hi; y += h + 1 + g.jitter) {
    row.clear();
    for (int x = g.jitter; x + g.jitter + w + 1 <= on_map.hi; x += w + 1 + g.jitter) {
      const std::size_t i = row.size();
      point p{x, y};
      for (int tries = 0; tries < 7; ++tries) {
        const point moved{x + draw(rng, offset), y + draw(rng, offset)};
        bool fits = i == 0 || !clash(moved, row[i - 1]);
        for (std::size_t k = i == 0 ? 0 : i - 1; k <= i + 1 && k < above.size(); ++k)
          fits = fits && !clash(moved, above[k]);
        if (fits) {
          p = moved;
          break;
        }
      }
      row.push_back(p);
    }
    points.insert(points.end(), row.begin(), row.end());
    above = row;
  }
  *name = name_of(g) + "-" + std::to_string(points.size());
  std::string text = std::to_string(points.size()) + '\n';
  for (const point& p : points) {
    text += std::to_string(p.x) + ' ' + std::to_string(p.y) + ' ' + std::to_string(g.width) + ' ' +
            std::to_string(g.height) + ' ' + std::string(static_cast<std::size_t>(g.letters), 'c') +
            '\n';
  }
  return text;
}

bool write_map(const std::string& dir, const std::string& name, const std::string& text,
               bool quick) {
  std::string err;
  if (!replace_file(dir + "/" + name + ".dat", text, &err)) {
    std::fprintf(stderr, "mapopt_maps: %s\n", err.c_str());
    return false;
  }
  std::printf("%s %s\n", name.c_str(), quick ? "quick" : "full");
  return true;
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
    bool quick;
  };
  const kind maps[] = {{"classic", 250, false},  {"classic", 500, false},  {"classic", 1000, true},
                       {"classic", 1500, false}, {"classic", 3000, false}, {"small", 1000, false},
                       {"small", 4000, false},   {"small", 10000, true},   {"small", 20000, false},
                       {"small", 32767, false}};
  unsigned seed = 1;
  for (const kind& k : maps) {
    const bool classic = std::string(k.name) == "classic";
    const std::string text = classic ? random_map(seed, k.n, 5, 5, 7, 104, 194, 792, 612)
                                     : random_map(seed, k.n, 2, 2, 2, 0, 0, 999, 999);
    if (!write_map(dir, std::string(k.name) + "-" + std::to_string(k.n), text, k.quick)) return 1;
    ++seed;
  }

  // From sparse (labels covering a tenth of the map) to saturated (twice
  // the map); a few map families of their own with the sizes users pick.
  const family families[] = {
      {false, {2, 2}, {6, 6}, {2, 5}, 0, 10000, 101, true},
      {false, {1, 1}, {4, 4}, {2, 4}, 0, 32767, 102, false},
      {false, {4, 4}, {4, 4}, {1, 2}, 0, 12000, 103, false},
      {false, {1, 1}, {8, 8}, {3, 6}, 0, 10000, 104, false},
      {false, {1, 3}, {1, 8}, {1, 5}, 0, 15000, 105, false},
      {false, {1, 1}, {1, 1}, {1, 8}, 0, 32767, 106, false},
      {false, {3, 3}, {3, 3}, {1, 8}, 0, 2000, 107, true},
      {false, {2, 2}, {2, 2}, {1, 8}, 0, 16000, 108, false},
      {false, {4, 4}, {4, 4}, {3, 8}, 0, 20000, 109, true},
      {false, {2, 2}, {6, 6}, {1, 8}, 20, 6000, 110, true},
      {false, {3, 3}, {3, 3}, {1, 3}, 0, 25000, 111, false},
      {true, {2, 2}, {2, 2}, {1, 8}, 0, 10000, 201, false},
      {true, {1, 1}, {4, 4}, {2, 6}, 0, 20000, 202, false},
      {true, {1, 3}, {1, 8}, {1, 5}, 0, 15000, 203, false},
      {true, {1, 1}, {8, 8}, {3, 6}, 0, 8000, 204, false},
      {true, {4, 4}, {4, 4}, {1, 4}, 0, 4000, 205, true},
      {true, {1, 1}, {3, 3}, {1, 8}, 0, 32767, 206, false},
      {true, {2, 2}, {6, 6}, {2, 5}, 10, 3000, 207, true},
  };
  for (const family& f : families)
    if (!write_map(dir, name_of(f), family_map(f), f.quick)) return 1;

  // Jittered lattices where every label fits and the passes leave a few
  // out (1 to 9 of them), from 1245 to 20584 cities; 3x3-len3 has labels of
  // 12 by 3. The seeds are those of the first tries where the passes left
  // a label out.
  const grid grids[] = {
      {15, 8, 3, 3, 301, true}, {8, 6, 3, 2, 302, false}, {6, 6, 3, 2, 303, true},
      {4, 4, 3, 2, 304, false}, {3, 3, 3, 2, 355, true},  {1, 3, 6, 2, 364, false},
      {1, 4, 4, 2, 307, false}, {1, 3, 4, 2, 375, true},
  };
  for (const grid& g : grids) {
    std::string name;
    const std::string text = grid_map(g, &name);
    if (!write_map(dir, name, text, g.quick)) return 1;
  }
  return 0;
}
