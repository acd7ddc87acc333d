#pragma once

#include <cstddef>
#include <cstdio>
#include <exception>
#include <vector>
// jpeglib.h needs size_t and FILE declared before it.
#include <jerror.h>
#include <jpeglib.h>

namespace quillon {

/// Resizes a buffer the compression writes into, or ends the compression with the library's
/// out-of-memory error. The jump is taken outside the handler: leaving a handler by a long jump
/// leaves the exception half-handled, and no exception may cross the library's C frames.
template <typename T>
void resizeOrQuit(j_compress_ptr cinfo, std::vector<T>& buffer, size_t size) {
  bool resized = true;
  try {
    buffer.resize(size);
  } catch (const std::exception&) {
    resized = false;
  }
  if (!resized) ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
}

}  // namespace quillon
