#pragma once

#include <cstdint>

namespace quillon::mpeg {

/// The zigzag scan: the natural (row-major) position of each coefficient in transmission order.
inline constexpr uint8_t kZigzag[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
};

/// The number of leading rows that can hold coefficients when the last one sent is at scan
/// position i.
inline constexpr auto kRowsUpToScan = [] {
  struct Table {
    uint8_t rows[64];
  } t{};
  int rows = 0;
  for (int i = 0; i < 64; ++i) {
    rows = rows > kZigzag[i] / 8 + 1 ? rows : kZigzag[i] / 8 + 1;
    t.rows[i] = static_cast<uint8_t>(rows);
  }
  return t;
}();

}  // namespace quillon::mpeg
