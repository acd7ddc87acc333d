#pragma once

#include <cstdio>
// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

namespace quillon {

/// Call right after jpeg_start_compress on a stream that asked for optimised tables: the
/// picture's Huffman symbols are then counted here instead of by the library's own statistics
/// pass, which reads every coefficient one by one and costs about as much as the rest of the
/// compression. The counts, and so the tables and the stream, are the library's to the bit.
/// False, with the library left to do it, for a stream this does not handle (several scans,
/// restart markers, arithmetic coding).
bool takeOverSymbolCounting(jpeg_compress_struct& cinfo);

}  // namespace quillon
