// A growing array in blocks that double in size: growth never moves an
// element, so a large one is not copied (and its pages touched again) each
// time it outgrows its storage, references to elements stay valid, and a
// small one takes little room.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <memory>

namespace sm {

template <typename T, std::size_t FIRST = 64>
class BlockVector {
  static_assert(std::has_single_bit(FIRST), "the first block's size is a power of two");
  static constexpr int FIRST_BITS = std::countr_zero(FIRST);

 public:
  void push_back(const T& value) {
    const Place at = placeOf(size_);
    std::unique_ptr<T[]>& block = blocks_[at.block];
    // Every element is written as it comes: the block need not be zeroed
    // (new T[n], not make_unique, which would value-initialise it).
    if (!block) block.reset(new T[FIRST << at.block]);
    block[at.offset] = value;
    ++size_;
  }
  T& operator[](std::size_t i) {
    const Place at = placeOf(i);
    return blocks_[at.block][at.offset];
  }
  const T& operator[](std::size_t i) const {
    const Place at = placeOf(i);
    return blocks_[at.block][at.offset];
  }
  T& back() { return (*this)[size_ - 1]; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // Keeps the blocks for refilling.
  void clear() { size_ = 0; }

 private:
  struct Place {
    std::size_t block, offset;
  };
  // Block b holds FIRST << b elements, from FIRST * (2^b - 1) on.
  static Place placeOf(std::size_t i) {
    const std::size_t j = i + FIRST;
    const int top = std::bit_width(j) - 1;
    return {static_cast<std::size_t>(top - FIRST_BITS), j - (std::size_t{1} << top)};
  }
  std::array<std::unique_ptr<T[]>, 64 - FIRST_BITS> blocks_;
  std::size_t size_ = 0;
};

}  // namespace sm
