// Seeded "maps.dat" texts for measuring: the two cases that cost a plain
// scan most at the largest count a file can hold, a map of ordinary size and
// a map without cities.
#pragma once

#include <cstdint>
#include <random>
#include <string>

namespace inputs {

inline constexpr int most = INT16_MAX;  // the largest count of cities

// One city per line from `x`, `y`, character size `w` by `h` and name
// length `len`.
inline void add(std::string& text, int x, int y, int w, int h, int len) {
  text += std::to_string(x) + ' ' + std::to_string(y) + ' ' + std::to_string(w) + ' ' +
          std::to_string(h) + ' ' + std::string(static_cast<std::size_t>(len), 'c') + '\n';
}

// 32767 cities at random points with characters 2 by 1 and names of 2 or 3
// letters, and first a city whose label fits nowhere: the count of placed
// labels never reaches the count of cities, so every pass moves every placed
// label.
inline std::string tiny() {
  std::mt19937 rng(1);
  std::uniform_int_distribution<int> at(0, 998), len(2, 3);
  std::string text = std::to_string(most) + '\n';
  add(text, 500, 500, INT16_MAX, 1, 1);
  for (int i = 1; i < most; ++i) add(text, at(rng), at(rng), 2, 1, len(rng));
  return text;
}

// 32767 cities at random points with labels of 8 by 12 characters and
// names of 3 to 8: many times more label area than the map has, so most
// labels stay unplaced and are offered all four positions in every pass.
inline std::string crowded() {
  std::mt19937 rng(2);
  std::uniform_int_distribution<int> at(0, 998), len(3, 8);
  std::string text = std::to_string(most) + '\n';
  for (int i = 0; i < most; ++i) add(text, at(rng), at(rng), 8, 12, len(rng));
  return text;
}

// 2000 cities with labels of 6 by 8 characters and names of 4 to 10: a busy
// but readable map.
inline std::string mid() {
  std::mt19937 rng(3);
  std::uniform_int_distribution<int> at(0, 998), len(4, 10);
  std::string text = "2000\n";
  for (int i = 0; i < 2000; ++i) add(text, at(rng), at(rng), 6, 8, len(rng));
  return text;
}

// No cities at all: what remains is starting, reading and writing.
inline std::string empty() { return "0\n"; }

// An input and the name its file goes by.
struct named {
  const char* name;
  std::string (*make)();
};
inline constexpr named all[] = {{"empty", empty}, {"tiny", tiny}, {"crowded", crowded}, {"mid", mid}};

}  // namespace inputs
