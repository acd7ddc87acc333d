#pragma once

// Shared by the platform layer's picture decoders; never included above src/platform/.

#include <cstddef>
#include <cstdint>

namespace quillon {

/// The marker segments of a JPEG picture up to its first scan, as far as they tell whether the
/// picture decodes without tables from an earlier one. Motion JPEG clips often leave the
/// Huffman tables out of every picture but the first, or out of all of them.
struct JpegTables {
  bool baseline = false;  ///< SOI, then a baseline or extended sequential Huffman frame
  bool definesHuffman = false;
  bool complete = false;  ///< every table the frame and its first scan use is defined here
};

/// Reads the markers of the n bytes at p up to the first scan; every length is checked against n.
[[nodiscard]] JpegTables readJpegTables(const uint8_t* p, size_t n);

}  // namespace quillon
