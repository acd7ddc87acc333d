#pragma once

#include <span>

namespace quillon {

struct GlyphPoint {
  int x, y;
};

/// One letter of the banner font: a single closed outline on the 1024-unit em square, y growing
/// downward, letters standing between y = 200 and y = 800. Outer edges run clockwise on screen
/// and holes the other way, joined to the outside by a zero-width cut, so one path with the fill
/// on its right fills the letter and leaves its holes open under either fill rule.
struct BannerGlyph {
  char code;
  int advance;
  std::span<const GlyphPoint> outline;  ///< first point is the move-to; the path closes itself
};

/// The glyphs in the order they enter the font: the banner's letters, then the empty space.
[[nodiscard]] std::span<const BannerGlyph> bannerGlyphs();

}  // namespace quillon
