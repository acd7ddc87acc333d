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

}  // namespace quillon
