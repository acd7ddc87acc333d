#include "convert/Banner.h"

#include <cmath>
#include <memory>
#include <vector>

#include "convert/BannerFont.h"
#include "movie/FontCharacter.h"
#include "movie/MovieFrame.h"
#include "movie/ShapeCharacter.h"
#include "movie/TextCharacter.h"

namespace quillon {

void addBanner(MovieFrame& frame, float scale) {
  std::vector<std::unique_ptr<ShapeCharacter>> shapes;
  for (const BannerGlyph& glyph : bannerGlyphs()) {
    auto shape = glyph.outline.empty()
                     ? std::make_unique<ShapeCharacter>(0, 0)
                     : std::make_unique<ShapeCharacter>(glyph.outline[0].x, glyph.outline[0].y);
    GlyphPoint at = glyph.outline.empty() ? GlyphPoint{0, 0} : glyph.outline[0];
    for (size_t i = 1; i <= glyph.outline.size() && !glyph.outline.empty(); ++i) {
      // The last edge returns to the move-to point, closing the outline.
      GlyphPoint to = glyph.outline[i % glyph.outline.size()];
      shape->addLine(to.x - at.x, to.y - at.y);
      at = to;
    }
    shapes.push_back(std::move(shape));
  }

  FontCharacter font("Silly Font");
  size_t index = 0;
  for (const BannerGlyph& glyph : bannerGlyphs()) font.addGlyph(*shapes[index++], glyph.code, glyph.advance);

  TextCharacter text(kBannerText, font);
  text.depth = kBannerDepth;
  text.setColour(kBannerColour);
  const int fixed = static_cast<int>(std::trunc(scale * 65536.0f));
  text.scaleX = fixed;
  text.scaleY = fixed;
  frame.add(text);
}

}  // namespace quillon
