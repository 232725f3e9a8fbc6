#include "line_bits.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

// The bits [from & 63, 63] and [0, to & 63] of a row's words from >> 6 and
// to >> 6.
uint64_t first_mask(int from) { return ~uint64_t{0} << (from & 63); }
uint64_t last_mask(int to) { return ~uint64_t{0} >> (63 - (to & 63)); }

}  // namespace

void line_bits::reset(bool counted) {
  counted_ = counted;
  labels_ = 0;
  // The memory of a layer that held labels is kept and cleared: a map that
  // had them is likely to have them again.
  if (bits_.size() != 0) std::memset(bits_.data(), 0, bits_.size() * sizeof(uint64_t));
  std::fill(row_labels_.begin(), row_labels_.end(), 0);
  std::fill(std::begin(held_rows_), std::end(held_rows_), 0);
  counts_.clear();
}

line_bits::clipped line_bits::clip(int first, int last, int from, int to) {
  return {std::max(first, 0), std::min(last, rows - 1), std::max(from, 0),
          std::min(to, places - 1)};
}

void line_bits::fill(int r, int from, int to, bool on) {
  uint64_t* const at = row(r);
  const int first = from >> 6, last = to >> 6;
  for (int w = first; w <= last; ++w) {
    uint64_t mask = ~uint64_t{0};
    if (w == first) mask &= first_mask(from);
    if (w == last) mask &= last_mask(to);
    at[w] = on ? at[w] | mask : at[w] & ~mask;
  }
}

void line_bits::widen(row_counts& row, int from, int to) {
  const int size = static_cast<int>(row.count.size()), last = row.first + size - 1;
  if (size != 0 && from >= row.first && to <= last) return;
  int lo = from, hi = to;
  if (size != 0) {
    lo = from < row.first ? std::max(std::min(from, row.first - size), 0) : row.first;
    hi = to > last ? std::min(std::max(to, last + size), places - 1) : last;
  }
  std::vector<uint16_t> wider(static_cast<std::size_t>(hi - lo + 1), 0);
  std::copy(row.count.begin(), row.count.end(), wider.begin() + (row.first - lo));
  row.first = lo;
  row.count = std::move(wider);
}

void line_bits::add(int first, int last, int from, int to) {
  const clipped c = clip(first, last, from, to);
  if (c.empty()) return;
  if (bits_.size() == 0) {
    bits_.resize(std::size_t{rows} * words);
    std::memset(bits_.data(), 0, bits_.size() * sizeof(uint64_t));
    row_labels_.assign(rows, 0);
  }
  if (counted_ && counts_.empty()) counts_.resize(rows);
  ++labels_;
  for (int r = c.first; r <= c.last; ++r) {
    const auto at = static_cast<std::size_t>(r);
    if (row_labels_[at]++ == 0) held_rows_[at >> 6] |= uint64_t{1} << (at & 63);
    if (counted_) {
      row_counts& counts = counts_[at];
      widen(counts, c.from, c.to);
      uint16_t* const count = counts.count.data();
      for (int p = c.from; p <= c.to; ++p) ++count[p - counts.first];
    }
    fill(r, c.from, c.to, true);
  }
}

void line_bits::remove(int first, int last, int from, int to) {
  const clipped c = clip(first, last, from, to);
  if (c.empty()) return;
  --labels_;
  for (int r = c.first; r <= c.last; ++r) {
    const auto at = static_cast<std::size_t>(r);
    if (--row_labels_[at] == 0) held_rows_[at >> 6] &= ~(uint64_t{1} << (at & 63));
    if (!counted_) {
      fill(r, c.from, c.to, false);
      continue;
    }
    // A place stays set while another label holds it.
    row_counts& counts = counts_[at];
    uint16_t* const count = counts.count.data();
    uint64_t* const bits = row(r);
    for (int p = c.from; p <= c.to; ++p) {
      if (--count[p - counts.first] == 0) bits[p >> 6] &= ~(uint64_t{1} << (p & 63));
    }
  }
}

bool line_bits::any(int first, int last, int from, int to) const {
  if (labels_ == 0) return false;
  const clipped c = clip(first, last, from, to);
  if (c.empty()) return false;
  const int fw = c.from >> 6, lw = c.to >> 6;
  const uint64_t fm = first_mask(c.from), lm = last_mask(c.to);
  for (int w = c.first >> 6; w <= c.last >> 6; ++w) {
    uint64_t held = held_rows_[w];
    if (w == c.first >> 6) held &= first_mask(c.first);
    if (w == c.last >> 6) held &= last_mask(c.last);
    for (; held != 0; held &= held - 1) {
      const uint64_t* const at = row(w * 64 + std::countr_zero(held));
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
