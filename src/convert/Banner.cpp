#include "convert/Banner.h"

#include <memory>
#include <vector>

#include "convert/BannerFont.h"
#include "movie/FontCharacter.h"
#include "movie/Movie.h"
#include "movie/MovieFrame.h"
#include "movie/ShapeCharacter.h"
#include "movie/TextCharacter.h"

namespace quillon {
namespace {

// Glyph outlines are drawn in font units, which are twips at the text height of 1024 twips.
Twips fontUnits(int units) { return Twips(units); }

}  // namespace

void addBanner(MovieFrame& frame, float scale) {
  std::vector<std::unique_ptr<ShapeCharacter>> shapes;
  for (const BannerGlyph& glyph : bannerGlyphs()) {
    GlyphPoint at = glyph.outline.empty() ? GlyphPoint{0, 0} : glyph.outline[0];
    auto shape = std::make_unique<ShapeCharacter>(fontUnits(at.x), fontUnits(at.y));
    for (size_t i = 1; i <= glyph.outline.size() && !glyph.outline.empty(); ++i) {
      // The last edge returns to the move-to point, closing the outline.
      GlyphPoint to = glyph.outline[i % glyph.outline.size()];
      shape->addLine(fontUnits(to.x - at.x), fontUnits(to.y - at.y));
      at = to;
    }
    shapes.push_back(std::move(shape));
  }

  FontCharacter font(frame.movie().characterIds(), "Silly Font");
  size_t index = 0;
  for (const BannerGlyph& glyph : bannerGlyphs())
    font.addGlyph(*shapes[index++], glyph.code, fontUnits(glyph.advance));

  TextCharacter text(kBannerText, font);
  text.depth = kBannerDepth;
  text.setColour(kBannerColour);
  const auto fixed = Fixed16_16::truncated(scale);
  text.scaleX = fixed;
  text.scaleY = fixed;
  frame.add(text);
}

}  // namespace quillon
