#include "movie/TextCharacter.h"

#include "movie/FontCharacter.h"
#include "movie/Movie.h"
#include "movie/MovieFrame.h"
#include "swf/TextTag.h"

namespace quillon {
namespace {

constexpr Twips kTextHeight(1024);  // one font unit per twip

// Characters are looked up as signed 8-bit codes, so bytes from 128 up find no glyph registered
// with codes 128 to 255.
int codeOf(char c) { return static_cast<signed char>(c); }

}  // namespace

TextCharacter::TextCharacter(std::string text, FontCharacter& font)
    : StyledCharacter(Twips(), Twips(), Twips(), Twips()), text_(std::move(text)), font_(font) {
  int width = 0;
  for (char c : text_) {
    const int index = font_.indexOf(codeOf(c));
    if (index >= 0) width += font_.advanceAt(index).value();
  }
  bounds = SwfRect(Twips(0), Twips(0), Twips(width), kTextHeight);
}

void TextCharacter::emit(MovieFrame& frame, Movie& movie) {
  font_.emit(frame, movie);  // the font's definition must precede the text
  if (!defined) {
    auto tag = std::make_unique<DefineText2Tag>(movie.characterIds().next(), bounds, SwfMatrix::makeEmpty());
    id = tag->characterId();
    tag->addRecord(std::make_unique<TextStyleRecord>(TextStyleFields{
        .font = TextFont{font_.id.value_or(CharacterId()), kTextHeight},
        .colour = SwfColor(fillColour),
    }));
    // A glyph record counts its entries in 7 bits; a longer text continues in further glyph
    // records, which carry on from the pen position where the previous one stopped. Each follows
    // a style record without fields, so that readers that expect every glyph run to come after a
    // style header (the later text record layout) read the same text.
    auto glyphs = std::make_unique<GlyphRecord>();
    for (char c : text_) {
      const int index = font_.indexOf(codeOf(c));
      if (index < 0) continue;
      const Twips advance = font_.advanceAt(index);
      if (!glyphs->addGlyph(static_cast<uint16_t>(index), advance)) {
        tag->addRecord(std::move(glyphs));
        tag->addRecord(std::make_unique<TextStyleRecord>(TextStyleFields{}));
        glyphs = std::make_unique<GlyphRecord>();
        (void)glyphs->addGlyph(static_cast<uint16_t>(index), advance);
      }
    }
    tag->addRecord(std::move(glyphs));
    frame.append(std::move(tag));
    defined = true;
  }
  place(frame, movie);
}

}  // namespace quillon
