/*
 * Gives a character this frame and its movie, so that the character appends its own tags, and
 * converts a colour reference into a background tag.
 */
#include "movie/MovieFrame.h"

#include "movie/Character.h"
#include "swf/ControlTags.h"

namespace quillon {

void MovieFrame::add(Character& character) { character.emit(*this, movie_); }

void MovieFrame::remove(Character& character) { character.emitRemove(*this, movie_); }

void MovieFrame::setBackground(uint32_t colour) {
  // For example, 0x00FF8000 splits into red 0, green 128 and blue 255.
  append(std::make_unique<SetBackgroundColorTag>(SwfColor(static_cast<int32_t>(colour & 0xFF),
                                                          static_cast<int32_t>((colour >> 8) & 0xFF),
                                                          static_cast<int32_t>((colour >> 16) & 0xFF))));
}

}  // namespace quillon
