// A block of 64-bit words for the occupancy index's bitmaps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>

// Words that are allocated and freed without being written one at a
// time, for bitmaps that are cleared by memset: a vector would
// clear its words and free them in loops, which in the fuzz targets'
// instrumented build cost a call for every word. A copy copies them.
class word_buffer {
 public:
  word_buffer() = default;
  word_buffer(const word_buffer& o) { *this = o; }
  word_buffer& operator=(const word_buffer& o) {
    if (this != &o) {
      resize(o.size_);
      if (size_ != 0) std::memcpy(data(), o.data(), size_ * sizeof(uint64_t));
    }
    return *this;
  }
  word_buffer(word_buffer&& o) noexcept
      : words_(std::move(o.words_)), size_(std::exchange(o.size_, 0)) {}
  word_buffer& operator=(word_buffer&& o) noexcept {
    words_ = std::move(o.words_);
    size_ = std::exchange(o.size_, 0);
    return *this;
  }

  // Holds n words, of no particular value unless n is the size already.
  void resize(std::size_t n) {
    if (n == size_) return;
    words_ = n != 0 ? std::make_unique_for_overwrite<uint64_t[]>(n) : nullptr;
    size_ = n;
  }
  uint64_t* data() { return words_.get(); }
  const uint64_t* data() const { return words_.get(); }
  std::size_t size() const { return size_; }
  uint64_t& operator[](std::size_t i) { return words_[i]; }
  const uint64_t& operator[](std::size_t i) const { return words_[i]; }

 private:
  std::unique_ptr<uint64_t[]> words_;
  std::size_t size_ = 0;
};
