#pragma once

#include <string>

namespace quillon {

/// The folder part of a path as the system resolves it: "." for a bare name, "/" for a name in
/// the root.
[[nodiscard]] inline std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

/// The last component of a path: empty when the path ends in '/'.
[[nodiscard]] inline std::string nameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace quillon
