// Sets of a few hundred items as bits, for the exact searches over the
// columns of one cut or one window of a placement.
#pragma once

#include <bit>
#include <cstdint>

inline constexpr int most_items = 256;

// A set of items 0 to most_items - 1.
struct item_set {
  static constexpr int words = most_items / 64;
  std::uint64_t w[words] = {};

  bool empty() const {
    std::uint64_t any = 0;
    for (std::uint64_t x : w) any |= x;
    return any == 0;
  }
  int first() const {
    for (int k = 0; k < words; ++k) {
      if (w[k] != 0) return 64 * k + std::countr_zero(w[k]);
    }
    return -1;
  }
  // The first item after i, or -1.
  int first_after(int i) const {
    int k = (i + 1) / 64;
    if (k >= words) return -1;
    std::uint64_t x = w[k] & (~std::uint64_t{0} << ((i + 1) % 64));
    for (;;) {
      if (x != 0) return 64 * k + std::countr_zero(x);
      if (++k == words) return -1;
      x = w[k];
    }
  }
  bool has(int i) const { return (w[i / 64] >> (i % 64) & 1) != 0; }
  void set(int i) { w[i / 64] |= std::uint64_t{1} << (i % 64); }
  void reset(int i) { w[i / 64] &= ~(std::uint64_t{1} << (i % 64)); }
  // Without the popcnt instruction in the target, std::popcount is a
  // library call: counted by halves, quarters and bytes instead.
  int count() const {
    int n = 0;
    for (std::uint64_t x : w) {
      x = x - ((x >> 1) & 0x5555555555555555);
      x = (x & 0x3333333333333333) + ((x >> 2) & 0x3333333333333333);
      x = (x + (x >> 4)) & 0x0f0f0f0f0f0f0f0f;
      n += static_cast<int>((x * 0x0101010101010101) >> 56);
    }
    return n;
  }
  item_set operator&(const item_set& o) const {
    item_set r;
    for (int k = 0; k < words; ++k) r.w[k] = w[k] & o.w[k];
    return r;
  }
  item_set operator|(const item_set& o) const {
    item_set r;
    for (int k = 0; k < words; ++k) r.w[k] = w[k] | o.w[k];
    return r;
  }
  item_set minus(const item_set& o) const {
    item_set r;
    for (int k = 0; k < words; ++k) r.w[k] = w[k] & ~o.w[k];
    return r;
  }
  bool operator==(const item_set&) const = default;
};
