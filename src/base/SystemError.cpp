#include "base/SystemError.h"

#include <cstring>
#include <type_traits>

namespace quillon {
namespace {

// glibc's strerror_r comes in two kinds, chosen by feature macros: the GNU one answers the text
// (maybe a constant, maybe the buffer), the POSIX one fills the buffer and answers 0.
[[maybe_unused]] std::string textOf(char* text, const char*, int) { return text; }
[[maybe_unused]] std::string textOf(int status, const char* buffer, int errorNumber) {
  return status == 0 ? std::string(buffer) : "Unknown error " + std::to_string(errorNumber);
}

}  // namespace

std::string systemErrorMessage(int errorNumber) {
  char buffer[256] = {};
  return textOf(strerror_r(errorNumber, buffer, sizeof buffer), buffer, errorNumber);
}

}  // namespace quillon
