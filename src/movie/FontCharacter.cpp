/*
 * Collects glyph outlines with their codes and advances until the first emit passes the outlines
 * to the font tag and moves that tag into the frame. The id is known from construction on.
 */
#include "movie/FontCharacter.h"

#include <cassert>

#include "movie/MovieFrame.h"
#include "movie/ShapeCharacter.h"
#include "swf/FontTag.h"

namespace quillon {

FontCharacter::FontCharacter(CharacterIdCounter& ids, std::string name)
    : fontTag_(std::make_unique<DefineFontTag>(ids.next())), name_(std::move(name)) {
  id = fontTag_->characterId();
}

FontCharacter::~FontCharacter() = default;

void FontCharacter::addGlyph(const ShapeCharacter& shape, int code, Twips advance) {
  // After the definition went out, a new glyph could not be drawn: texts must not find it.
  assert(!defined && "glyphs are added before the font is emitted");
  if (defined) return;
  glyphs_.push_back(Glyph{shape.glyphRecords(), code, advance});
}

int FontCharacter::indexOf(int code) const {
  for (size_t i = 0; i < glyphs_.size(); ++i)
    if (glyphs_[i].code == code) return static_cast<int>(i);
  return -1;
}

Twips FontCharacter::advanceAt(int index) const {
  assert(index >= 0 && index < glyphCount());
  // Without the assert, in release builds, the -1 of a failed indexOf yields an advance of 0.
  if (index < 0 || index >= glyphCount()) return Twips(0);
  return glyphs_[static_cast<size_t>(index)].advance;
}

void FontCharacter::emit(MovieFrame& frame, Movie&) {
  if (defined || !fontTag_) return;
  // Only the outlines move out; codes and advances stay, so indexOf and advanceAt still answer
  // after the font is emitted.
  for (Glyph& glyph : glyphs_) fontTag_->addGlyph(std::move(glyph.records));
  frame.append(std::move(fontTag_));
  defined = true;
}

}  // namespace quillon
