#pragma once

#include <cstdio>
// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

#include "convert/FittedScratch.h"

namespace quillon {

/// Whether a stream set up this way can have its tables fitted in the library's single pass by
/// codeWithFittedTables: one sequential Huffman-coded scan without restart markers. Asked before
/// jpeg_start_compress; a stream that cannot is left to the library's own two passes.
bool fitsInOnePass(const jpeg_compress_struct& cinfo);

/// Call right after jpeg_start_compress on such a stream, with optimize_coding off. The library
/// then runs one pass: colour conversion, sampling and the DCT as ever, while each block's
/// Huffman symbols are counted and kept instead of coded. At the end of the pass the tables are
/// built from the counts as the library builds them, the headers are written by the library with
/// those tables, and the kept symbols are coded with them: the library's own optimised stream to
/// the bit, without its second pass over a picture-sized coefficient buffer. False, with nothing
/// changed, for a stream it does not fit. The symbols are kept in `scratch`, which must outlive
/// the compression.
[[nodiscard]] bool codeWithFittedTables(jpeg_compress_struct& cinfo, FittedScratch& scratch);

/// Whether codeWithFittedTables can take a stream over: only when built against the libjpeg-turbo
/// version whose private interface it was written for, and while no test has turned it off.
/// Otherwise fitsInOnePass is false for every stream, and the library's own pass fits them.
[[nodiscard]] bool fittedCoderInUse();
/// For tests of the library's own path beside ours: turns the coder off, or on where it is built.
void setFittedCoderForTesting(bool on);

}  // namespace quillon
