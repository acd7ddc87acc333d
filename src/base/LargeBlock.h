#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace quillon {

/// Releases a block from allocateLargeBlock.
struct LargeBlockDeleter {
  size_t mappedLength = 0;  ///< 0 for a block from the heap
  void operator()(uint8_t* block) const;
};

using LargeBlock = std::unique_ptr<uint8_t[], LargeBlockDeleter>;

/// Uninitialised memory for one picture; null when it cannot be had. Pictures are written once
/// right after allocation, and on virtual machines taking a fresh page costs more than filling
/// it, so blocks of a megabyte or more come from their own mapping backed by huge pages where the
/// kernel offers them: a full-HD picture then faults in three steps instead of fifteen hundred.
[[nodiscard]] LargeBlock allocateLargeBlock(size_t size);

}  // namespace quillon
