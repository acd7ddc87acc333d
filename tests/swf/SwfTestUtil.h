#pragma once

#include <string>

#include "support/SwfListing.h"
#include "support/SwfValuePrinters.h"
#include "swf/SwfBuffer.h"
#include "swf/SwfTag.h"

namespace quillon::test {

/// The stream a buffer would write, blocks included, as hex.
inline std::string hexOf(const SwfBuffer& buffer) { return toHex(buffer.flatten()); }

/// What a tag writes into an empty buffer, as hex.
inline std::string hexOf(const SwfTag& tag) {
  SwfBuffer out;
  tag.write(out);
  return hexOf(out);
}

/// Normalises a hand-written expectation ("1B 08 01 00", any spacing or line breaks).
inline std::string hex(std::string_view text) { return toHex(fromHex(text)); }

}  // namespace quillon::test
