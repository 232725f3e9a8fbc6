// Bits on the lines between the map's units, for the occupancy index's
// labels and rectangles of width or height 0, and for the lines inside
// labels that have an area.
//
// Row r of a layer is the line before unit r of one axis: rows 1 to 999
// lie inside the map, between two of its units. Along a row, place 2u + 1
// stands for unit u of the other axis and place 2u for the line before it.
// An extent [a, a + n) of that axis holds the places 2a + 1 to 2a + 2n - 1
// when n > 0, the units and the lines between them; a line of its own, at
// a, holds place 2a. Two extents meet, as the occupancy test has them meet
// (a < b + m and b < a + n), exactly when their places share one, unless
// both are lines: those never meet.
#pragma once

#include <cstdint>
#include <vector>

#include "plain_buffer.h"

class line_bits {
 public:
  static constexpr int rows = 1000, places = 2000;

  // Empties the layer. A counted layer keeps how many labels hold each
  // place, so that labels may share places and each leaves the others'
  // bits set; an uncounted one holds labels that never share one, which
  // costs no count. A row's memory is allocated by its first label, so a
  // layer costs what its labels' rows need: a small map's few flat labels
  // cost a few rows, not the whole layer.
  void reset(bool counted);
  bool empty() const { return labels_ == 0; }

  // Sets the places [from, to] of rows [first, last] for one more label,
  // or takes one away, clipped to the layer: a label is taken away with the
  // arguments it was added with.
  void add(int first, int last, int from, int to);
  void remove(int first, int last, int from, int to);
  // Whether a label holds one of the places [from, to] of a row in [first,
  // last]. Rows no label holds cost a bit test each, some 64 at a time.
  bool any(int first, int last, int from, int to) const;

 private:
  static constexpr int words = 32;
  struct clipped {
    int first, last, from, to;
    bool empty() const { return first > last || from > to; }
  };
  static clipped clip(int first, int last, int from, int to);
  // Row r's words and counts, which its slot holds: slot_[r] - 1, made by
  // make_row(), kept through reset() and cleared there.
  uint64_t* row(int r) { return bits_.data() + slot_of(r) * words; }
  const uint64_t* row(int r) const { return bits_.data() + slot_of(r) * words; }
  std::size_t slot_of(int r) const {
    return static_cast<std::size_t>(slot_[static_cast<std::size_t>(r)] - 1);
  }
  // Gives row r a slot if it has none, once slot_ is made.
  void make_row(int r);
  // The places [from, to] of a row: its words first to last, with the
  // places of the first and of the last among their bits.
  struct run {
    int first, last;
    uint64_t first_mask, last_mask;
  };
  static run run_of(int from, int to);
  // Sets or clears the places of row r.
  void fill(int r, const run& places, bool on);

  bool counted_ = false;
  int labels_ = 0;
  // A bit for each row that a label holds, and how many labels hold a
  // place in each row.
  uint64_t held_rows_[(rows + 63) / 64] = {};
  plain_buffer<uint16_t> row_labels_;
  // The rows' slots: slots_ of them are in use, room for capacity_. This
  // and row_labels_ are made by the first label, so that a layer that
  // never holds one, as in most maps, costs nothing to make or reset.
  plain_buffer<int16_t> slot_;
  int slots_ = 0, capacity_ = 0;
  plain_buffer<uint64_t> bits_;
  // For a counted layer, each slot's counts of the places from `first` on,
  // made by the slot's first label and widened to hold each label after it:
  // labels of one row mostly lie close together, and counts of all its
  // places, for each of a thousand rows, would cost 4 MB.
  struct row_counts {
    int first = 0;
    plain_buffer<uint16_t> count;
  };
  std::vector<row_counts> counts_;
  // Row r's counts, widened to hold the places [from, to], at least
  // doubled on the side they grow, so that labels added from one end to the
  // other copy them only a few times. A row's first counts hold at least
  // `first_room` places around its first label, 512 bytes, which the labels
  // near it mostly stay within.
  static constexpr int first_room = 256;
  row_counts& counts(int r, int from, int to);
};
