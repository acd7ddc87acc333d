#pragma once

#include <cstddef>

extern "C" {
#include <libavutil/mem.h>
}

namespace quillon::fuzz {

/// libavcodec and libavformat size their buffers from what a stream declares, and a few mutated
/// bytes can declare a picture or an index of hundreds of megabytes. The product may allocate
/// them (they stay within its budget), but under the sanitizers, whose quarantine holds freed
/// memory for a while, a handful of such runs in a row passes the fuzzer's RSS limit. Capping
/// each allocation keeps the targets exploring; a refused allocation is one more error path.
inline constexpr size_t kMaxFfmpegAllocation = size_t{64} << 20;

inline void capFfmpegAllocations() { av_max_alloc(kMaxFfmpegAllocation); }

}  // namespace quillon::fuzz
