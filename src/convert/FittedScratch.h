#pragma once

#include <cstdint>
#include <vector>

namespace quillon {

/// The buffers the fitted-table coder keeps its symbols and coded bytes in, owned by whoever
/// compresses picture after picture (a pool's worker) and handed to each compression. Taken and
/// given back for every frame of a video they would have their pages mapped and faulted in
/// afresh each time, which costs more than coding the symbols.
struct FittedScratch {
  std::vector<uint32_t> kept;
  std::vector<uint8_t> coded;
};

}  // namespace quillon
