// Runs of track cells asked a word at a time answer as cell by cell (whether
// all are set, and the first clear one): runs within a word, across words,
// at word edges and empty ones.
#include <gtest/gtest.h>

#include <random>

#include "game/track/cell_bits.h"

namespace gm {
namespace {

TEST(CellBits, EveryCellOfARunAnswersAsCellByCell) {
  std::mt19937 rng(5);
  for (int trial = 0; trial < 40; ++trial) {
    const size_t cells = 1 + rng() % 300;
    CellBits bits;
    bits.resize(cells);
    std::vector<bool> plain(cells, false);
    // Mostly set, as open ground is, so long runs are all set now and then.
    const unsigned clearOneIn = 2 + rng() % 200;
    for (size_t c = 0; c < cells; ++c)
      if (rng() % clearOneIn) bits.set(c), plain[c] = true;
    int allSet = 0;
    for (int k = 0; k < 400; ++k) {
      size_t first = rng() % cells, last = rng() % cells;
      if (k % 4 == 0) first = first / 64 * 64, last = std::min(cells - 1, first + 63);  // a whole word
      bool expected = true;
      for (size_t c = first; c <= last; ++c) expected = expected && plain[c];
      EXPECT_EQ(bits.all(first, last), expected) << "cells " << first << " to " << last << " of " << cells;
      size_t clear = first <= last ? first : last + 1;
      while (clear <= last && plain[clear]) ++clear;
      EXPECT_EQ(bits.firstClear(first, last), clear) << "first clear of cells " << first << " to " << last << " of " << cells;
      allSet += expected && first < last;
    }
    for (size_t c = 0; c < cells; ++c) EXPECT_EQ(bits.test(c), plain[c]);
    if (trial == 0) {
      EXPECT_GT(allSet, 0);
    }
  }
}

}  // namespace
}  // namespace gm
