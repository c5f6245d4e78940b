// One bit a cell of track, for asking whether every cell of a run has it a
// word at a time.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace gm {

class CellBits {
 public:
  void reserve(size_t cells) { words_.reserve(cells / 64 + 1); }
  // New cells are clear.
  void resize(size_t cells) { words_.resize(cells / 64 + 1, 0); }
  void clear() { words_.clear(); }
  void set(size_t cell) { words_[cell / 64] |= uint64_t(1) << (cell % 64); }
  bool test(size_t cell) const { return words_[cell / 64] >> (cell % 64) & 1; }
  // Whether every cell of [first, last] is set (true when first > last);
  // both within the size.
  bool all(size_t first, size_t last) const {
    // Mostly a run within one word.
    if (first / 64 == last / 64 && first <= last) {
      const uint64_t want = (~uint64_t(0) << (first % 64)) & (~uint64_t(0) >> (63 - last % 64));
      return (words_[first / 64] & want) == want;
    }
    for (size_t w = first / 64; w <= last / 64; ++w) {
      uint64_t want = ~uint64_t(0);
      if (w == first / 64) want &= ~uint64_t(0) << (first % 64);
      if (w == last / 64) want &= ~uint64_t(0) >> (63 - last % 64);
      if ((words_[w] & want) != want) return false;
    }
    return true;
  }
  // The first clear cell of [first, last], or last + 1 when all are set
  // (or first > last); both within the size.
  size_t firstClear(size_t first, size_t last) const {
    for (size_t w = first / 64; w <= last / 64; ++w) {
      uint64_t clear = ~words_[w];
      if (w == first / 64) clear &= ~uint64_t(0) << (first % 64);
      if (clear) {
        const size_t cell = w * 64 + size_t(__builtin_ctzll(clear));
        return cell <= last ? cell : last + 1;
      }
    }
    return last + 1;
  }

 private:
  std::vector<uint64_t> words_;
};

}  // namespace gm
