// The occupancy index of a map: which positions of each city are off the
// map or hold a point, a bitmap of the map's units that placed labels
// cover, and for each square cell of the 1000 by 1000 map the cities whose
// point lies in it and the cities whose placed label touches it. It gives
// the same answer as a scan over every city in array order, while looking
// only at the bits or the cells a rectangle meets.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "city.h"
#include "line_bits.h"
#include "plain_buffer.h"

class grid {
 public:
  // Indexes the points and placed labels of `cities`, replacing everything
  // indexed before. City indices must fit 16 bits. Comes before any other
  // call: a grid holds no cells until it is built. Costs what the cities
  // need: cells are chosen so that there are at most about two for each
  // city, and an empty map has one.
  void build(const std::vector<city>& cities);
  // About how many bytes build() allocates for `cities` cities.
  static std::size_t bytes_for(std::size_t cities) {
    return cities * (sizeof(place) + sizeof(uint8_t) + sizeof(label)) +
           (1000 * words + 1) * sizeof(uint64_t);
  }

  // The label of city k now stands where c.posx, c.posy, c.divx and c.divy
  // say. Call after placing it; c is that city's record.
  void add_label(int k, const city& c);
  // The label of city k is taken off. Call before the record's corner
  // changes.
  void remove_label(int k);

  // For a rectangle with x1, y1 >= 0 and x2, y2 < 1000: the first conflict
  // that a scan of `cities` in array order would meet, testing each city
  // other than `which` for its point inside the rectangle (3) before its
  // placed label overlapping it (2); 0 when there is none. *by receives the
  // city's index, or -1.
  int16_t conflict(int which, int x1, int y1, int x2, int y2, int* by) const;
  // Whether the rectangle of position `code` (1-4) of city `which`, [x1,
  // x2) x [y1, y2), lies on the map (x1, y1 >= 0, x2, y2 < 1000) and
  // conflict() would give 0 for it. Placing a label needs no more than
  // that, so the first conflict found ends the test; and since points never
  // move, whether a position is off the map or holds a point is found for
  // every position by build().
  bool position_free(int which, int code, int x1, int y1, int x2, int y2);
  // When the bitmap can answer for all four positions of city `which`,
  // whose record is c, at once: takes its label to the first free position
  // of the cycle after position `from`, ending with `from` itself, as
  // remove_label(), add_label() and setting c's corner and code would, and
  // returns the position it stands in then; else returns -1 and changes
  // nothing. `from` is 0 for an unplaced label, whose cycle is 1 to 4 and
  // which stays unplaced (0) when none is free; else c.position, in 1-4.
  // The bitmap answers for a label at most 64 units wide and 4 high that
  // has, if placed, that size and lies on the map: taken off the bitmap
  // first, it leaves there what the test of its positions, which ignores
  // it, must see. Testing all four with no branch between them costs less
  // than the branches on where the first free one is, which follow no
  // pattern.
  int step(int which, city& c, int from);
  // The first city from k on, below `end` (at most the number of cities),
  // of which some position is on the map and holds no point, or `end`:
  // the label of any other can never be placed, nor move.
  int next_open(int k, int end) const;

 private:
  // For a label of c 1 to 128 units wide and at least 1 high: bit p - 1 set
  // for each position p of c that is on the map and has a set bit in the
  // first `rows` rows of its rectangle in bitmap `b` (rows of `words` words
  // and the spare word, as bits_), all four tested with no branch between
  // them. A position off the map may have its bit set too. The label must
  // be at most `chunks` * units_read units wide: its units are read that
  // many at a time, in as many steps whatever its width, so that widths
  // that vary from city to city cost no mispredicted branch.
  template <int chunks>
  unsigned held(const uint64_t* b, const city& c, int rows) const;
  // The distinct points of one cell, each with the two lowest indices of the
  // cities standing there (`second` is `none` when there is one): enough to
  // name the lowest one that is not the city being placed.
  struct point {
    int16_t x, y, first, second;
  };
  static constexpr int16_t none = INT16_MAX;

  // A placed label as its city record has it, kept in each cell it touches
  // so that a test reads one cell's memory instead of the city array.
  struct label {
    int16_t k, x, y, w, h;
  };
  // Whether l overlaps the rectangle, as the scan tests it.
  static bool overlaps(const label& l, int x1, int y1, int x2, int y2);

  // The lowest index other than `which` whose point is inside, or `none`;
  // when `any`, some such index.
  int point_in(int which, int x1, int y1, int x2, int y2, bool any) const;
  // Calls f on the labels of every cell that a label overlapping the
  // rectangle touches, until f returns true; returns whether it did.
  template <class F>
  bool any_label(int x1, int y1, int x2, int y2, F f) const;
  // Whether any bit of the rectangle [x1, x2) x [y1, y2) is set in the
  // bitmap. The rectangle lies on the map and has an area.
  bool bits_any(int x1, int y1, int x2, int y2) const;
  // bits_any() for a rectangle wider than 64 units.
  bool wide_bits_any(int x1, int y1, int x2, int y2) const;
  // Sets the bits of the units of l that lie on the map, or clears them when
  // `on` is false; setting returns whether any of them was set already.
  bool paint(const label& l, bool on);
  // paint() for the units `mask` (bits 0 to 63 of it) shifted to place
  // `shift` of bitmap word `at` and of the `rows` - 1 words below it, which
  // lie on the map.
  static bool paint_units(uint64_t* at, int shift, uint64_t mask, int rows, bool on);
  // paint_units() for units that are all set, or all clear: flips them.
  static void flip_units(uint64_t* at, int shift, uint64_t mask, int rows);
  // The 64 units of a row from unit x on, as the bits from the lowest: `at`
  // is the index of the word holding x and s = x & 63. The word after the
  // bitmap's last is kept 0 so that the last row's units read the same way.
  static uint64_t row_bits(const uint64_t* b, std::size_t at, int s) {
    return b[at] >> s | (b[at + 1] << 1) << (63 - s);
  }
  uint64_t row_bits(std::size_t at, int s) const { return row_bits(bits_.data(), at, s); }
  // At least `units_read` units of a row from unit x on, as the bits from
  // the lowest, and any bits above them. Where the machine reads the first
  // byte of a word as the lowest, that is one load from the byte holding x;
  // a row's last bytes read on into the next row or the spare word.
  static constexpr int units_read = 57;
  // `row` is the index of the row's first word.
  static uint64_t units(const uint64_t* b, std::size_t row, int x) {
    if constexpr (std::endian::native == std::endian::little) {
      uint64_t v;
      std::memcpy(&v, reinterpret_cast<const unsigned char*>(b + row) + (x >> 3), sizeof v);
      return v >> (x & 7);
    } else {
      return row_bits(b, row + static_cast<std::size_t>(x >> 6), x & 63);
    }
  }
  // The bitmap around the point of c for a label at most `narrow` units
  // wide, when fits_window() says that the first `rows` rows of its four
  // positions lie in rows 0 to 998 and that the first unit of those left of
  // the point lies in a column: the units of its left and right positions
  // in a row, [c.x - c.divx, c.x + c.divx + 1), lie within the units_read
  // that units() gives from the first on, so that one read of a row serves
  // both sides, above the point and below it. Positions are numbered j =
  // code - 1.
  static constexpr int narrow = (units_read - 1) / 2;
  struct window {
    // The first word of the first row above the point and of the first row
    // below it, and the first unit of the positions left of the point.
    std::size_t above, below;
    int x;
    // The units of the positions left and right of the point, from x on.
    uint64_t left, right;
    // Bit j set when position j has a set bit.
    unsigned held(const uint64_t* b, int rows) const;
  };
  static bool fits_window(const city& c, int rows);
  static window window_of(const city& c);
  // held() of the bitmap for the label of c, at most 64 units wide and 4
  // high, that does not fit a window, with the bits of its positions off
  // the map set too: kept out of the passes' loop.
  [[gnu::noinline]] unsigned held_far(const city& c) const;
  // For `from` 0-4 and bit p - 1 of `taken` set when position p is off the
  // map or holds a point or another label, entry from * 16 + taken is the
  // position step() takes the label to: one read instead of the dozen
  // steps of rotating the free positions into the cycle's order.
  static const std::array<uint8_t, 80> cycle;

  // The cells: squares of 1 << shift_ units, side_ of them along each axis.
  int shift_ = 10;
  int side_ = 1;
  std::size_t cell(int cx, int cy) const { return static_cast<std::size_t>(cy * side_ + cx); }
  // The span of cells, from `lo` to `hi` inclusive, that holds the units
  // [from, to] of one axis, clipped to the map's 1000 units; empty when
  // lo > hi.
  struct span {
    int lo, hi;
  };
  span cells(int from, int to) const;
  // The cells of one axis that hold a label starting at `at` with extent
  // `size` along it; a label of size 0 is held at its line `at`.
  span label_span(int at, int size) const;

  // Each city's point.
  struct place {
    int16_t x, y;
  };
  std::vector<place> where_;
  // points_[point_start_[c] .. point_start_[c + 1]) are the points of cell
  // c, in ascending order of `first`. Made from `where_` by the first
  // index_points(), which a map that has the bitmap needs only to name the
  // city in conflict; like the label cells, allowed on a const grid.
  mutable std::vector<int> point_start_;
  mutable std::vector<point> points_;
  void index_points() const;
  // For each city, bit p - 1 set when its position p is off the map or
  // holds a point.
  std::vector<uint8_t> fixed_;
  // Each city's placed label as it was added (k is -1 while unplaced).
  std::vector<label> placed_;
  // The labels touching each cell, in no particular order, as `indexed_`
  // has them. A label of width or height 0 counts as touching its corner's
  // column or row, since a rectangle strictly around that line overlaps it.
  // Such labels may coincide, any number of them (cities at one point, with
  // labels of one size), so the cells hold one entry for each place and
  // size of them, whose k is the lowest city there; `groups_` has all the
  // cities there in ascending order, by key(). Placement mostly asks the
  // bitmaps below, so the cells are made by the first sync() and follow
  // `placed_` only when asked: the cities in `dirty_` (marked in
  // `is_dirty_`) may have moved since, and sync() brings them up to date.
  // That changes no answer, so it is allowed on a const grid.
  mutable std::vector<std::vector<label>> labels_;
  mutable std::vector<label> indexed_;
  mutable std::vector<int16_t> dirty_;
  mutable std::vector<uint8_t> is_dirty_;
  mutable std::unordered_map<uint64_t, std::vector<int16_t>> groups_;
  void sync() const;
  void mark(int k) const;
  // A label of width or height 0 and neither negative, kept in the cells
  // as one entry with those of the same place and size.
  static bool grouped(const label& l) { return (l.w == 0 || l.h == 0) && l.w >= 0 && l.h >= 0; }
  static uint64_t key(const label& l) {
    return uint64_t{static_cast<uint16_t>(l.x)} | uint64_t{static_cast<uint16_t>(l.y)} << 16 |
           uint64_t{static_cast<uint16_t>(l.w)} << 32 | uint64_t{static_cast<uint16_t>(l.h)} << 48;
  }
  // Takes city k, whose label `l` the cells hold, off the cells, or puts
  // it on them.
  void unindex(int16_t k, const label& l) const;
  void index(int16_t k, const label& l) const;
  // For an entry of the cells: the lowest city it stands for other than
  // `which`, or `none`.
  int other_than(const label& l, int which) const;
  // One bit for each unit of the map that a placed label covers (while
  // build() finds the blocked positions, each city's point), rows of
  // `words` 64-bit words. It costs 128 KB, which from `bitmap_from` cities
  // on is no more than 2 KB a city; smaller maps do without it. It answers
  // for labels that have an area, with the layers below for the others;
  // once two labels with an area were found overlapping (placement never
  // makes them, records can), the cells answer.
  static constexpr std::size_t bitmap_from = 64;
  // When build() finds the points of positions: from this many cities whose
  // labels share one height of more than 4 rows and are at most 128 units
  // wide, the bitmap is folded, once the other cities are done with it, so
  // that its row y holds the OR of that many rows from y on and each
  // position needs one row. Folding costs about as much as testing a
  // thousand such cities row by row.
  static constexpr int tall_from = 1024;
  // Below this many cities build() clears the bitmap's points one by one
  // when it is done with them, rather than all its 16,000 words: a small
  // map costs what its points need.
  static constexpr std::size_t clear_points_below = 2000;
  static constexpr int words = 16;
  bool use_bits_ = false;
  plain_buffer<uint64_t> bits_;
  // The word of the bitmap that holds the point of c, or null for a point
  // off the map.
  uint64_t* point_word(const city& c) {
    const bool on = c.x >= 0 && c.x < 1000 && c.y >= 0 && c.y < 1000;
    return on ? &bits_[static_cast<std::size_t>(c.y * words + (c.x >> 6))] : nullptr;
  }
  // The placed labels of width or height 0 and of a negative size (which
  // only records changed from outside have).
  int flat_ = 0, odd_ = 0;
  bool bits_exact_ = true;
  // use_bits_ && bits_exact_ && odd_ == 0: the bitmaps and layers answer
  // whether a rectangle is free of labels.
  mutable bool exact_ = false;
  // exact_, no flat label placed and no lines_: the bitmap alone answers,
  // and step() may move labels in it.
  mutable bool fast_ = false;
  void update_fast() const {
    exact_ = use_bits_ && bits_exact_ && odd_ == 0;
    fast_ = exact_ && flat_ == 0 && !lines_;
  }

  // The layers (line_bits.h) that answer for what the bitmap cannot hold. A
  // rectangle of height 0 at row y overlaps a label with an area exactly
  // when the label covers rows y - 1 and y, that is, holds the row line y
  // inside it (and of width 0, the column line); one of width and height 0
  // when the label holds both. `rows_inside_` has, on each row line, the
  // labels with an area that hold it. `cols_inside_` has, in its row y, the
  // column lines inside the labels that cover unit row y: a label costs a
  // layer row for each of its rows, not for each of its columns, which
  // labels mostly have many more of. Placed labels with an area never
  // overlap, so neither counts. Made by the first rectangle of width or
  // height 0 asked about (`lines_`), then kept with the bitmap.
  mutable line_bits rows_inside_, cols_inside_;
  mutable bool lines_ = false;
  void make_lines() const;
  // The labels of height 0 (`on_rows_`, on their row line), of width 0
  // (`on_cols_`, on their column line) and of both (`on_points_`, on their
  // row line at the place of their column line), counted, since any number
  // of them may lie on each other.
  line_bits on_rows_, on_cols_, on_points_;
  // Sets the label's bits in the layers, or clears them, as its size says:
  // an area's lines inside while lines_ is set (those of the layers in
  // `layers` alone), a flat label's line.
  static constexpr unsigned row_lines = 1, column_lines = 2;
  void lay_inside(const label& l, bool on, unsigned layers = row_lines | column_lines) const;
  void lay_flat(const label& l, bool on);
  // Whether no placed label overlaps the rectangle, which lies on the map
  // and is not inside out (x1 <= x2, y1 <= y2), by the bitmap and the
  // layers; needs exact_.
  bool labels_free(int x1, int y1, int x2, int y2) const;
  // position_free() by labels_free(), when the bitmap alone cannot answer:
  // for a rectangle of width or height 0, or while flat labels are placed.
  [[gnu::noinline]] bool free_by_layers(int which, int x1, int y1, int x2, int y2);
  // position_free() when the bitmaps do not answer: by the label cells.
  bool slow_free(int which, int x1, int y1, int x2, int y2) const;
};

// The parts of placement's inner loop, here so that it compiles as one piece.

inline bool grid::overlaps(const label& l, int x1, int y1, int x2, int y2) {
  return l.y + l.h > y1 && l.y < y2 && l.x + l.w > x1 && l.x < x2;
}

inline bool grid::bits_any(int x1, int y1, int x2, int y2) const {
  const int w = x2 - x1;
  if (w > 64) return wide_bits_any(x1, y1, x2, y2);
  const int s = x1 & 63;
  const uint64_t mask = ~uint64_t{0} >> (64 - w);
  auto at = static_cast<std::size_t>(y1 * words + (x1 >> 6));
  constexpr auto down = static_cast<std::size_t>(words);
  int rows = y2 - y1;
  // Four rows to a branch: on a crowded map whether the first rows of a
  // position hold a point follows no pattern a branch predictor could learn.
  for (; rows >= 4; rows -= 4, at += 4 * down) {
    const uint64_t any = row_bits(at, s) | row_bits(at + down, s) | row_bits(at + 2 * down, s) |
                         row_bits(at + 3 * down, s);
    if ((any & mask) != 0) return true;
  }
  uint64_t any = 0;
  for (; rows > 0; --rows, at += down) any |= row_bits(at, s);
  return (any & mask) != 0;
}

inline bool grid::paint(const label& l, bool on) {
  const int x1 = std::max<int>(l.x, 0), y1 = std::max<int>(l.y, 0);
  const int x2 = std::min(l.x + l.w, 1000), y2 = std::min(l.y + l.h, 1000);
  if (x1 >= x2 || y1 >= y2) return false;
  if (x2 - x1 <= 64) {
    return paint_units(&bits_[static_cast<std::size_t>(y1 * words + (x1 >> 6))], x1 & 63,
                       ~uint64_t{0} >> (64 - (x2 - x1)), y2 - y1, on);
  }
  const int first = x1 >> 6, s = x1 & 63;
  const int last = (x2 - 1) >> 6;
  const uint64_t first_mask = ~uint64_t{0} << s;
  const uint64_t last_mask = ~uint64_t{0} >> (63 - ((x2 - 1) & 63));
  bool clash = false;
  for (int y = y1; y < y2; ++y) {
    uint64_t* row = &bits_[static_cast<std::size_t>(y * words)];
    for (int w = first; w <= last; ++w) {
      uint64_t mask = ~uint64_t{0};
      if (w == first) mask &= first_mask;
      if (w == last) mask &= last_mask;
      if (on) {
        clash |= (row[w] & mask) != 0;
        row[w] |= mask;
      } else {
        row[w] &= ~mask;
      }
    }
  }
  return clash;
}

inline bool grid::paint_units(uint64_t* at, int shift, uint64_t mask, int rows, bool on) {
  // The units in the word `at` and in the one after it, which is the next
  // row's first or the spare word after the bitmap when they are all in
  // the first.
  const uint64_t low = mask << shift, high = (mask >> 1) >> (63 - shift);
  bool clash = false;
  for (int row = 0; row < rows; ++row, at += words) {
    if (on) {
      clash |= ((at[0] & low) | (at[1] & high)) != 0;
      at[0] |= low;
      at[1] |= high;
    } else {
      at[0] &= ~low;
      at[1] &= ~high;
    }
  }
  return clash;
}

inline void grid::flip_units(uint64_t* at, int shift, uint64_t mask, int rows) {
  const uint64_t low = mask << shift, high = (mask >> 1) >> (63 - shift);
  for (int row = 0; row < rows; ++row, at += words) {
    at[0] ^= low;
    at[1] ^= high;
  }
}

inline void grid::mark(int k) const {
  if (labels_.empty()) return;
  uint8_t& d = is_dirty_[static_cast<std::size_t>(k)];
  if (d != 0) return;
  d = 1;
  dirty_.push_back(static_cast<int16_t>(k));
}

inline void grid::add_label(int k, const city& c) {
  const label l{static_cast<int16_t>(k), c.posx, c.posy, c.divx, c.divy};
  placed_[static_cast<std::size_t>(k)] = l;
  mark(k);
  if (l.w > 0 && l.h > 0) {
    if (use_bits_ && paint(l, true)) {
      bits_exact_ = false;
      update_fast();
    }
    if (lines_) lay_inside(l, true);
    return;
  }
  if (l.w < 0 || l.h < 0) {
    ++odd_;
  } else {
    ++flat_;
    if (use_bits_) lay_flat(l, true);
  }
  update_fast();
}

inline void grid::remove_label(int k) {
  label& l = placed_[static_cast<std::size_t>(k)];
  if (l.k < 0) return;
  mark(k);
  if (l.w > 0 && l.h > 0) {
    if (use_bits_) paint(l, false);
    if (lines_) lay_inside(l, false);
  } else {
    if (l.w < 0 || l.h < 0) {
      --odd_;
    } else {
      --flat_;
      if (use_bits_) lay_flat(l, false);
    }
    update_fast();
  }
  l.k = -1;
}

inline bool grid::position_free(int which, int code, int x1, int y1, int x2, int y2) {
  if ((fixed_[static_cast<std::size_t>(which)] >> (code - 1) & 1u) != 0) return false;
  // fixed_ says which positions lie on the map for the records as build()
  // found them; one changed from outside since may ask for a rectangle
  // that does not, which the bitmap has no bits for.
  if (x1 < 0 || y1 < 0 || x2 >= 1000 || y2 >= 1000) return false;
  if (fast_ && x1 < x2 && y1 < y2) {
    // Every set bit inside a rectangle with an area belongs to a label that
    // overlaps it. The city's own label, which the test ignores, stands in
    // another of its positions, outside this one, or in this very one, which
    // then no other label overlaps.
    const label& own = placed_[static_cast<std::size_t>(which)];
    if (own.k < 0 || !overlaps(own, x1, y1, x2, y2)) {
      return !bits_any(x1, y1, x2, y2);
    }
    if (own.x == x1 && own.y == y1 && own.x + own.w == x2 && own.y + own.h == y2) return true;
  }
  if (exact_) return free_by_layers(which, x1, y1, x2, y2);
  return slow_free(which, x1, y1, x2, y2);
}

template <int chunks>
[[gnu::always_inline]] inline unsigned grid::held(const uint64_t* b, const city& c,
                                                  int rows) const {
  // A position off the map may read the map's rows and columns nearest to
  // it, so that reading stays within the bitmap; its bit means nothing. One
  // on the map needs no such care: its rows and columns are all on it.
  const int w = c.divx, h = c.divy;
  const auto first_row = [rows](int y) {
    return static_cast<std::size_t>(std::clamp(y, 0, 1000 - rows)) * words;
  };
  const std::size_t above = first_row(c.y - h), below = first_row(c.y + 1);
  uint64_t taken[4] = {};
  for (int from = 0; from < chunks * units_read; from += units_read) {
    const int left = std::clamp(c.x - w + from, 0, 999), right = std::clamp(c.x + 1 + from, 0, 999);
    // The units [from, from + width) of each position; width may be 0.
    const int width = std::clamp(w - from, 0, units_read);
    const uint64_t mask = (uint64_t{1} << width) - 1;
    uint64_t any[4] = {};
    for (std::size_t row = 0; row < static_cast<std::size_t>(rows) * words; row += words) {
      any[0] |= units(b, above + row, left);
      any[1] |= units(b, below + row, left);
      any[2] |= units(b, above + row, right);
      any[3] |= units(b, below + row, right);
    }
    for (int p = 0; p < 4; ++p) taken[p] |= any[p] & mask;
  }
  unsigned bits = 0;
  for (unsigned p = 0; p < 4; ++p) bits |= static_cast<unsigned>(taken[p] != 0) << p;
  return bits;
}

[[gnu::always_inline]] inline bool grid::fits_window(const city& c, int rows) {
  // The rows of the positions above the point start at c.y - c.divy, those
  // below it at c.y + 1; no position on the map has a unit in row 999.
  // Leaving that row out keeps every read and write within the bitmap
  // whatever the records say: the eight bytes from the one holding unit
  // 999 end in the next row, and the two words holding a right position's
  // first units are at most the next row's first two.
  return c.divx <= narrow && static_cast<unsigned>(c.x - c.divx) <= 999 && c.y - c.divy >= 0 &&
         c.y + 1 + rows <= 999;
}

[[gnu::always_inline]] inline grid::window grid::window_of(const city& c) {
  const int w = c.divx, h = c.divy;
  const auto above = static_cast<std::size_t>((c.y - h) * words);
  const uint64_t left = ~uint64_t{0} >> (64 - w);
  return {above, above + static_cast<std::size_t>((h + 1) * words), c.x - w, left, left << (w + 1)};
}

[[gnu::always_inline]] inline unsigned grid::window::held(const uint64_t* b, int rows) const {
  uint64_t up = 0, down = 0;
  for (std::size_t r = 0; r < static_cast<std::size_t>(rows) * words; r += words) {
    up |= units(b, above + r, x);
    down |= units(b, below + r, x);
  }
  return static_cast<unsigned>((up & left) != 0) | static_cast<unsigned>((down & left) != 0) << 1 |
         static_cast<unsigned>((up & right) != 0) << 2 |
         static_cast<unsigned>((down & right) != 0) << 3;
}

[[gnu::always_inline]] inline int grid::step(int which, city& c, int from) {
  const int w = c.divx, h = c.divy;
  if (!fast_ || w < 1 || w > 64 || h < 1 || h > 4) return -1;
  const auto k = static_cast<std::size_t>(which);
  label& own = placed_[k];
  const uint64_t mask = ~uint64_t{0} >> (64 - w);
  // A placed label is taken off first, so that the bitmap holds what the
  // test of its positions, which ignores it, sees; a label that then stays
  // goes back. Its units must be those of c's size and lie on the map.
  uint64_t* at = nullptr;
  if (from != 0) {
    if (own.k < 0 || own.w != w || own.h != h ||
        static_cast<unsigned>(own.x) > static_cast<unsigned>(999 - w) ||
        static_cast<unsigned>(own.y) > static_cast<unsigned>(999 - h))
      return -1;
    at = &bits_[static_cast<std::size_t>(own.y * words + (own.x >> 6))];
    flip_units(at, own.x & 63, mask, h);
  } else if (own.k >= 0) {
    return -1;
  }
  const unsigned taken = fits_window(c, h) ? window_of(c).held(bits_.data(), h) : held_far(c);
  // Masked so that the read stays within the table whatever else fixed_'s
  // upper bits may come to hold.
  const int to = cycle[static_cast<std::size_t>(from * 16) + ((taken | fixed_[k]) & 0xfu)];
  if (to == from) {
    if (from != 0) flip_units(at, own.x & 63, mask, h);
    return from;
  }
  const rect r = position_rect(c, to);
  flip_units(&bits_[static_cast<std::size_t>(r.y1 * words + (r.x1 >> 6))], r.x1 & 63, mask, h);
  if (from == 0) {
    own.k = static_cast<int16_t>(which);
    own.w = static_cast<int16_t>(w);
    own.h = static_cast<int16_t>(h);
  }
  own.x = c.posx = static_cast<int16_t>(r.x1);
  own.y = c.posy = static_cast<int16_t>(r.y1);
  c.position = static_cast<int16_t>(to);
  mark(which);
  return to;
}

inline int grid::next_open(int k, int end) const {
  const uint8_t* const blocked = fixed_.data();
  while (k < end && blocked[k] == 0xf) {
    ++k;
    // Eight at a time while all eight are blocked: on a crowded map nearly
    // every city is.
    for (uint64_t eight; k + 8 <= end; k += 8) {
      std::memcpy(&eight, blocked + k, sizeof eight);
      if (eight != 0x0f0f0f0f0f0f0f0f) break;
    }
  }
  return k;
}
