#pragma once

#include <sys/types.h>

#include <string>

namespace quillon::test {

/// The kinds of non-regular file a test can make without privileges.
enum class SpecialKind { Fifo, Socket, Directory };

/// Creates a node of the given kind at `path`; false when the system refused.
[[nodiscard]] bool makeSpecialFile(SpecialKind kind, const std::string& path);

/// The file type bits of `path` (S_IFIFO, S_IFREG, …) without following a final link; 0 when it
/// does not exist.
[[nodiscard]] mode_t fileType(const std::string& path);

}  // namespace quillon::test
