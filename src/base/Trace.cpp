/*
 * Prints printf-style lines to stderr while a process-wide atomic switch, off at the start, is on.
 */
#include "base/Trace.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace quillon {
namespace {
std::atomic<bool> enabled{false};
}

void setTraceEnabled(bool on) { enabled = on; }

bool traceEnabled() { return enabled; }

void trace(const char* format, ...) {
  if (!enabled) return;
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
}

}  // namespace quillon
