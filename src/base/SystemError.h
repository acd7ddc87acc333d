#pragma once

#include <string>

namespace quillon {

/// The system's text for errorNumber, word for word as strerror gives it ("No such file or
/// directory"). Unlike strerror it may be called from conversions running side by side: the text
/// is never kept in a buffer another thread can overwrite.
[[nodiscard]] std::string systemErrorMessage(int errorNumber);

}  // namespace quillon
