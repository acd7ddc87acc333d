// Time and count arithmetic at the ends of int64_t's and int's ranges, where a file's stamps may
// lie; the sanitizer build runs these too, so a helper that overflowed on the way would fail there.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>

#include "base/Checked.h"

namespace quillon {
namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
constexpr int64_t k62 = int64_t{1} << 62;

TEST(Checked, SignedSumsAndDifferencesGiveNoValueWhenTheyLeaveTheRange) {
  struct Row {
    int64_t a, b;
    std::optional<int64_t> sum, difference, product;
  };
  const Row rows[] = {
      {k62, k62, std::nullopt, 0, std::nullopt},
      {-k62, -k62, kMin, 0, std::nullopt},
      {k62, -k62, 0, std::nullopt, std::nullopt},
      {-k62, k62, 0, kMin, std::nullopt},
      {kMax, 1, std::nullopt, kMax - 1, kMax},
      {kMin, -1, std::nullopt, kMin + 1, std::nullopt},
      {kMin, 0, kMin, kMin, 0},
      {kMax, kMin, -1, std::nullopt, std::nullopt},
      {3037000499, 3037000499, 6074000998, 0, 9223372030926249001},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.a) + ", " + std::to_string(row.b));
    EXPECT_EQ(checkedAdd64(row.a, row.b), row.sum);
    EXPECT_EQ(checkedSub64(row.a, row.b), row.difference);
    EXPECT_EQ(checkedMul64(row.a, row.b), row.product);
    // A saturated sum keeps the order of times: it sticks at the end it ran past.
    EXPECT_EQ(saturatedAdd(row.a, row.b), row.sum ? *row.sum : row.b > 0 ? kMax : kMin);
  }
}

TEST(Checked, FloatingCountsAreHeldToIntsRange) {
  struct Row {
    double value;
    int expected;
  };
  const Row rows[] = {
      {0.0, 0},
      {-0.9, 0},
      {2147483646.9, 2147483646},
      {2147483647.0, 2147483647},
      {1e300, 2147483647},
      {std::numeric_limits<double>::infinity(), 2147483647},
      {-2147483648.0, -2147483647 - 1},
      {-1e300, -2147483647 - 1},
      {std::numeric_limits<double>::quiet_NaN(), 0},
  };
  for (const Row& row : rows) EXPECT_EQ(saturatedInt(row.value), row.expected) << row.value;
}

}  // namespace
}  // namespace quillon
