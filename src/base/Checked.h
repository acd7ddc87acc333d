#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace quillon {

/// Size arithmetic on values that come from outside files: an overflow gives no value instead
/// of a small wrong one.
[[nodiscard]] inline std::optional<size_t> checkedMul(size_t a, size_t b) {
  size_t r;
  if (__builtin_mul_overflow(a, b, &r)) return std::nullopt;
  return r;
}

[[nodiscard]] inline std::optional<size_t> checkedAdd(size_t a, size_t b) {
  size_t r;
  if (__builtin_add_overflow(a, b, &r)) return std::nullopt;
  return r;
}

/// Time arithmetic on stamps that come from outside files, which may lie anywhere in int64_t's
/// range: an overflow gives no value.
[[nodiscard]] inline std::optional<int64_t> checkedAdd64(int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_add_overflow(a, b, &r)) return std::nullopt;
  return r;
}

[[nodiscard]] inline std::optional<int64_t> checkedSub64(int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_sub_overflow(a, b, &r)) return std::nullopt;
  return r;
}

[[nodiscard]] inline std::optional<int64_t> checkedMul64(int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_mul_overflow(a, b, &r)) return std::nullopt;
  return r;
}

/// The sum held at the ends of int64_t's range, where a time only has to keep its order.
[[nodiscard]] inline int64_t saturatedAdd(int64_t a, int64_t b) {
  int64_t r;
  if (!__builtin_add_overflow(a, b, &r)) return r;
  return b > 0 ? INT64_MAX : INT64_MIN;
}

/// A count of milliseconds or samples worked out in floating point, held to int's range: a cast
/// of a value outside it is undefined.
[[nodiscard]] inline int saturatedInt(double value) {
  if (!(value > -2147483648.0)) return value != value ? 0 : INT32_MIN;
  if (!(value < 2147483647.0)) return INT32_MAX;
  return static_cast<int>(value);
}

}  // namespace quillon
