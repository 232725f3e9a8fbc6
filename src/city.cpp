#include "city.h"

#include <algorithm>

namespace {

// The label width (length + 1) * size, held to the 16-bit range: a width
// beyond it becomes `widest`. Exact for names of any length, never overflowing.
int16_t label_width(std::size_t length, int16_t size) {
  if (size == 0) return 0;
  // Past this length every nonzero width leaves the 16-bit range anyway.
  const int64_t len = static_cast<int64_t>(std::min<std::size_t>(length, widest));
  return static_cast<int16_t>(std::clamp<int64_t>((len + 1) * size, INT16_MIN, widest));
}

}  // namespace

void city::set(std::string_view n, int16_t p, int16_t X, int16_t Y, int16_t sizeX, int16_t sizeY) {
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
