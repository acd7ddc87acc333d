#pragma once

namespace quillon {

/// Development trace: lines for the developer (chunk reports, depth sorting), never for the user.
/// Prints nothing until switched on (quillon-convert --verbose); then every line goes to stderr.
void setTraceEnabled(bool enabled);
[[nodiscard]] bool traceEnabled();
void trace(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace quillon
