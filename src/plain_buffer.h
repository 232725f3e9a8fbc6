// A block of plain values (words, counts, slots) for the occupancy index's
// bitmaps and layers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>
#include <utility>

// Values that are allocated, cleared and freed without being written one at
// a time, for blocks that are cleared by memset: a vector would clear its
// values and free them in loops, which in the fuzz targets' instrumented
// build cost a call for every value. A copy copies them.
template <class T>
class plain_buffer {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  plain_buffer() = default;
  plain_buffer(const plain_buffer& o) { *this = o; }
  plain_buffer& operator=(const plain_buffer& o) {
    if (this != &o) {
      resize(o.size_);
      if (size_ != 0) std::memcpy(data(), o.data(), size_ * sizeof(T));
    }
    return *this;
  }
  plain_buffer(plain_buffer&& o) noexcept
      : values_(std::move(o.values_)), size_(std::exchange(o.size_, 0)) {}
  plain_buffer& operator=(plain_buffer&& o) noexcept {
    values_ = std::move(o.values_);
    size_ = std::exchange(o.size_, 0);
    return *this;
  }

  // Holds n values, of no particular value unless n is the size already.
  void resize(std::size_t n) {
    if (n == size_) return;
    values_ = n != 0 ? std::make_unique_for_overwrite<T[]>(n) : nullptr;
    size_ = n;
  }
  // Holds n values, all 0.
  void assign_zeros(std::size_t n) {
    resize(n);
    clear();
  }
  // Sets every value to 0.
  void clear() {
    if (size_ != 0) std::memset(data(), 0, size_ * sizeof(T));
  }
  bool empty() const { return size_ == 0; }
  T* data() { return values_.get(); }
  const T* data() const { return values_.get(); }
  std::size_t size() const { return size_; }
  T& operator[](std::size_t i) { return values_[i]; }
  const T& operator[](std::size_t i) const { return values_[i]; }

 private:
  std::unique_ptr<T[]> values_;
  std::size_t size_ = 0;
};
