#pragma once

namespace quillon {

/// How finely a picture's colour is kept: 4:2:0 halves it in both directions (small files, soft
/// coloured edges), 4:4:4 keeps one colour sample per pixel.
enum class ChromaSampling { k420, k444 };

/// What the frame encoder is asked for besides the quality. A bare quality converts to the
/// defaults at that quality, so a caller that only chooses the quality passes it as before.
struct JpegOptions {
  int quality = 50;
  /// Huffman tables fitted to the picture: smaller streams that decode to the same pixels, for
  /// one more step over the picture's Huffman symbols.
  bool optimizeTables = false;
  ChromaSampling chroma = ChromaSampling::k420;

  JpegOptions() = default;
  JpegOptions(int q) : quality(q) {}  // NOLINT(google-explicit-constructor): a quality is options
  JpegOptions(int q, bool optimize, ChromaSampling c) : quality(q), optimizeTables(optimize), chroma(c) {}
};

}  // namespace quillon
