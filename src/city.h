// One city of a map and its label: the city's point, the label's size and
// where the label stands. The city's name is not kept; only its length
// matters, as the label's width.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string_view>

// The widest or tallest a label can be. A label whose exact width is larger
// keeps this width, which no position on the 1000-unit map can hold.
inline constexpr int16_t widest = INT16_MAX;

struct city {
  int16_t x = 0;  // the city's point
  int16_t y = 0;
  int16_t divx = 0;   // label width: (length of name + 1) * character width
  int16_t divy = 0;   // label height: the character height
  int16_t posx = -1;  // corner with the smaller coordinates, -1 while unplaced
  int16_t posy = -1;
  int16_t pos = 0;       // index in the input file, from 0
  int16_t position = 0;  // code 1-4 of the label's position while placed
  int64_t order = 0;     // priority key, see set(); last, so that a record takes 24 bytes

  // Fills the record for the city named `n` with input index `p`, point
  // (X, Y) and character size sizeX by sizeY; the label starts unplaced.
  // The priority key is X + Y + 1000 * sizeX * sizeY + 1000000 * divx * divy,
  // computed exactly in 64 bits, so larger labels sort after smaller ones.
  // Sizes are not negative (the reader refuses them). Leaves `position` alone.
  // Inline (below): it runs for every city read.
  void set(std::string_view n, int16_t p, int16_t X, int16_t Y, int16_t sizeX, int16_t sizeY);

  bool placed() const { return posx != -1; }
};

// The label width (length + 1) * size, held to the 16-bit range: a width
// beyond it becomes `widest`. Exact for names of any length, never overflowing.
inline int16_t label_width(std::size_t length, int16_t size) {
  // Past this length every nonzero width leaves the 16-bit range anyway,
  // and the product stays within 32 bits.
  const int len = static_cast<int>(std::min<std::size_t>(length, widest));
  return static_cast<int16_t>(std::clamp<int>((len + 1) * size, INT16_MIN, widest));
}

inline void city::set(std::string_view n, int16_t p, int16_t X, int16_t Y, int16_t sizeX,
                      int16_t sizeY) {
  order = int64_t{X} + Y + int64_t{sizeX} * sizeY * 1000;
  pos = p;
  posx = -1;
  posy = -1;
  x = X;
  y = Y;
  divx = label_width(n.size(), sizeX);
  divy = sizeY;
  order += int64_t{divx} * divy * 1000000;
}

// The rectangle of position `code` (1-4) around a city's point, computed
// without 16-bit wrap-around. Its corner (x1, y1) is the label's corner.
struct rect {
  int x1, y1, x2, y2;
};
inline rect position_rect(const city& c, int code) {
  const int x = c.x, y = c.y, w = c.divx, h = c.divy;
  // The low-side positions end just before the point, the high-side ones
  // start just after it: no label covers its own city's row or column.
  // Positions 1 and 2 lie left of the point, 1 and 3 above it, any other
  // code as 4. Chosen without a jump, since the passes ask for codes in no
  // pattern.
  const bool left = code == 1 || code == 2, above = code == 1 || code == 3;
  const int x1 = left ? x - w : x + 1;
  const int y1 = above ? y - h : y + 1;
  return {x1, y1, x1 + w, y1 + h};
}

// Whether labels at a and b overlap, exactly as the occupancy test finds a
// placed label at a overlapping the rectangle b. The test is symmetric; a
// label of width or height 0 overlaps only a rectangle that holds its line
// strictly inside, so two such labels never overlap.
inline bool overlap(const rect& a, const rect& b) {
  return a.x1 < b.x2 && b.x1 < a.x2 && a.y1 < b.y2 && b.y1 < a.y2;
}

// Whether the rectangle r covers the point (x, y): only a rectangle with
// both spans non-empty covers one.
inline bool covers(const rect& r, int x, int y) {
  return r.x1 <= x && x < r.x2 && r.y1 <= y && y < r.y2;
}
