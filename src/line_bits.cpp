#include "line_bits.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

// The bits [from & 63, 63] and [0, to & 63] of a row's words from >> 6 and
// to >> 6.
uint64_t first_mask(int from) { return ~uint64_t{0} << (from & 63); }
uint64_t last_mask(int to) { return ~uint64_t{0} >> (63 - (to & 63)); }

// Counts of places, 16 bits each, are changed four at a time as the lanes
// of a 64-bit word, where the machine reads the first of them as the
// lowest. No lane carries into the next: a count goes up only below 32768,
// as a map has no more labels, and down only from 1 or more.
constexpr bool by_lanes = std::endian::native == std::endian::little;
constexpr uint64_t lane_ones = 0x0001000100010001, lane_lows = 0x7fff7fff7fff7fff;

// Adds one to the n counts from `count`.
void count_up(uint16_t* count, int n) {
  int i = 0;
  if constexpr (by_lanes) {
    for (; i + 4 <= n; i += 4) {
      uint64_t v;
      std::memcpy(&v, count + i, sizeof v);
      v += lane_ones;
      std::memcpy(count + i, &v, sizeof v);
    }
  }
  for (; i < n; ++i) ++count[i];
}

// Takes one from the n counts from `count`, those of the places from p on,
// and clears in the row `bits` each place whose count drops to 0.
void count_down(uint16_t* count, int n, int p, uint64_t* bits) {
  int i = 0;
  if constexpr (by_lanes) {
    for (; i + 4 <= n; i += 4) {
      uint64_t v;
      std::memcpy(&v, count + i, sizeof v);
      v -= lane_ones;
      std::memcpy(count + i, &v, sizeof v);
      // The high bit of each lane that is 0: adding 0x7fff to its low bits
      // sets that bit for every other lane.
      const uint64_t zero = ~(((v & lane_lows) + lane_lows) | v | lane_lows);
      if (zero == 0) continue;
      const uint64_t gone =
          (zero >> 15 & 1) | (zero >> 30 & 2) | (zero >> 45 & 4) | (zero >> 60 & 8);
      const int at = p + i, s = at & 63;
      bits[at >> 6] &= ~(gone << s);
      // Places past the word's last lie in the next one.
      if (s > 60) bits[(at >> 6) + 1] &= ~(gone >> (64 - s));
    }
  }
  for (; i < n; ++i) {
    if (--count[i] == 0) bits[(p + i) >> 6] &= ~(uint64_t{1} << ((p + i) & 63));
  }
}

}  // namespace

void line_bits::reset(bool counted) {
  // The rows' memory is kept and cleared: a map that had labels here is
  // likely to have them again.
  counted_ = counted;
  labels_ = 0;
  const auto used = static_cast<std::size_t>(slots_);
  if (used != 0) std::memset(bits_.data(), 0, used * words * sizeof(uint64_t));
  counts_.clear();
  row_labels_.clear();
  std::memset(held_rows_, 0, sizeof held_rows_);
}

void line_bits::make_row(int r) {
  if (slot_[static_cast<std::size_t>(r)] != 0) return;
  if (slots_ == capacity_) {
    // Twice the rows each time, copied, so that rows cost their memory,
    // and never more than the layer's rows.
    const int grown = std::min(std::max(4, 2 * capacity_), int{rows});
    const auto n = static_cast<std::size_t>(grown);
    plain_buffer<uint64_t> bits;
    bits.resize(n * words);
    if (slots_ != 0) std::memcpy(bits.data(), bits_.data(), bits_.size() * sizeof(uint64_t));
    bits_ = std::move(bits);
    capacity_ = grown;
  }
  slot_[static_cast<std::size_t>(r)] = static_cast<int16_t>(++slots_);
  std::memset(row(r), 0, words * sizeof(uint64_t));
}

line_bits::row_counts& line_bits::counts(int r, int from, int to) {
  const std::size_t at = slot_of(r);
  if (counts_.size() <= at) counts_.resize(at + 1);
  row_counts& entry = counts_[at];
  const int size = static_cast<int>(entry.count.size()), last = entry.first + size - 1;
  if (size != 0 && from >= entry.first && to <= last) return entry;
  int lo, hi;
  if (size == 0) {
    // The first label of a row makes room for those beside it.
    const int spare = std::max(first_room - (to - from + 1), 0) / 2;
    lo = std::max(from - spare, 0);
    hi = std::min(to + spare, places - 1);
  } else {
    lo = from < entry.first ? std::max(std::min(from, entry.first - size), 0) : entry.first;
    hi = to > last ? std::min(std::max(to, last + size), places - 1) : last;
  }
  plain_buffer<uint16_t> wider;
  wider.assign_zeros(static_cast<std::size_t>(hi - lo + 1));
  if (size != 0)
    std::memcpy(wider.data() + (entry.first - lo), entry.count.data(),
                static_cast<std::size_t>(size) * sizeof(uint16_t));
  entry.first = lo;
  entry.count = std::move(wider);
  return entry;
}

line_bits::clipped line_bits::clip(int first, int last, int from, int to) {
  return {std::max(first, 0), std::min(last, rows - 1), std::max(from, 0),
          std::min(to, places - 1)};
}

line_bits::run line_bits::run_of(int from, int to) {
  return {from >> 6, to >> 6, first_mask(from), last_mask(to)};
}

void line_bits::fill(int r, const run& places, bool on) {
  uint64_t* const at = row(r);
  const int first = places.first, last = places.last;
  if (first == last) {
    const uint64_t mask = places.first_mask & places.last_mask;
    at[first] = on ? at[first] | mask : at[first] & ~mask;
    return;
  }
  at[first] = on ? at[first] | places.first_mask : at[first] & ~places.first_mask;
  for (int w = first + 1; w < last; ++w) at[w] = on ? ~uint64_t{0} : 0;
  at[last] = on ? at[last] | places.last_mask : at[last] & ~places.last_mask;
}

void line_bits::add(int first, int last, int from, int to) {
  const clipped c = clip(first, last, from, to);
  if (c.empty()) return;
  ++labels_;
  if (slot_.empty()) {
    slot_.assign_zeros(rows);
    row_labels_.assign_zeros(rows);
  }
  const run places = run_of(c.from, c.to);
  for (int r = c.first; r <= c.last; ++r) {
    make_row(r);
    if (row_labels_[static_cast<std::size_t>(r)]++ == 0)
      held_rows_[r >> 6] |= uint64_t{1} << (r & 63);
    if (counted_) {
      row_counts& entry = counts(r, c.from, c.to);
      count_up(entry.count.data() + (c.from - entry.first), c.to - c.from + 1);
    }
    fill(r, places, true);
  }
}

void line_bits::remove(int first, int last, int from, int to) {
  const clipped c = clip(first, last, from, to);
  if (c.empty()) return;
  --labels_;
  const run places = run_of(c.from, c.to);
  for (int r = c.first; r <= c.last; ++r) {
    if (--row_labels_[static_cast<std::size_t>(r)] == 0)
      held_rows_[r >> 6] &= ~(uint64_t{1} << (r & 63));
    if (!counted_) {
      fill(r, places, false);
      continue;
    }
    // A place stays set while another label holds it.
    row_counts& entry = counts_[slot_of(r)];
    count_down(entry.count.data() + (c.from - entry.first), c.to - c.from + 1, c.from, row(r));
  }
}

bool line_bits::any(int first, int last, int from, int to) const {
  if (labels_ == 0) return false;
  const clipped c = clip(first, last, from, to);
  if (c.empty()) return false;
  const run places = run_of(c.from, c.to);
  const int fw = places.first, lw = places.last;
  const uint64_t fm = places.first_mask, lm = places.last_mask;
  for (int w = c.first >> 6; w <= c.last >> 6; ++w) {
    uint64_t rows_held = held_rows_[w];
    if (w == c.first >> 6) rows_held &= first_mask(c.first);
    if (w == c.last >> 6) rows_held &= last_mask(c.last);
    for (; rows_held != 0; rows_held &= rows_held - 1) {
      const uint64_t* const at = row(w * 64 + std::countr_zero(rows_held));
      uint64_t bits = at[fw] & fm;
      for (int k = fw + 1; k < lw; ++k) bits |= at[k];
      if (lw > fw)
        bits |= at[lw] & lm;
      else
        bits &= lm;
      if (bits != 0) return true;
    }
  }
  return false;
}
