#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "base/Result.h"

namespace quillon {

/// Releases a block from allocateLargeBlock or mapFileBytes.
struct LargeBlockDeleter {
  void* mapping = nullptr;  ///< null for a block from the heap
  size_t mappedLength = 0;
  int guard = -1;  ///< the fault guard of a block mapped from a file, −1 for none
  void operator()(uint8_t* block) const;
};

using LargeBlock = std::unique_ptr<uint8_t[], LargeBlockDeleter>;

/// Uninitialised memory for one picture; null when it cannot be had. Pictures are written once
/// right after allocation, and on virtual machines taking a fresh page costs more than filling
/// it, so blocks of a megabyte or more come from their own mapping backed by huge pages where the
/// kernel offers them: a full-HD picture then faults in three steps instead of fifteen hundred.
[[nodiscard]] LargeBlock allocateLargeBlock(size_t size);

/// The bytes [offset, offset + length) of an open regular file as a private, writable block:
/// pages are shared with the page cache until written, so a large picture file is neither copied
/// nor zero-filled. Fails when the file cannot be mapped (the caller then reads it). Files of
/// less than a megabyte are not worth a mapping and are declined too.
///
/// A file that another program truncates while it is mapped would make reading its vanished
/// pages kill the process (SIGBUS). The block is guarded against that: such a page reads as
/// zeros instead, and fileChangedUnder() tells the reader afterwards that the bytes are not the
/// file's. Whoever reads a mapped block must ask before trusting what it read.
///
/// A reader that uses all of the bytes has them paged in at once (`populate`); one that looks at
/// a few of them (a sound file's headers before a data chunk it may refuse) leaves it false, so
/// that only the pages it reads cost memory.
///
/// A block declined (too small to be worth it, no guard to spare) fails with error number 0; one
/// the system refused carries the system's error number.
[[nodiscard]] Result<LargeBlock> mapFileBytes(int fd, size_t offset, size_t length, bool populate = true);

/// True when pages of a block from mapFileBytes vanished from its file while it was mapped
/// (the file was truncated under us); false for any other block.
[[nodiscard]] bool fileChangedUnder(const LargeBlock& block);

}  // namespace quillon
