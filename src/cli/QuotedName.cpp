#include "cli/QuotedName.h"

#include <cstdint>

namespace quillon {
namespace {

/// The length of the UTF-8 sequence starting at `i` when it is valid and no control character
/// (C0, DEL, C1); 0 when the byte there must be escaped.
size_t printableLength(std::string_view s, size_t i) {
  const auto b = static_cast<uint8_t>(s[i]);
  if (b < 0x20 || b == 0x7F) return 0;
  if (b < 0x80) return 1;
  size_t length = 0;
  uint32_t code = 0;
  if (b >= 0xC2 && b <= 0xDF) {
    length = 2;
    code = b & 0x1Fu;
  } else if (b >= 0xE0 && b <= 0xEF) {
    length = 3;
    code = b & 0x0Fu;
  } else if (b >= 0xF0 && b <= 0xF4) {
    length = 4;
    code = b & 0x07u;
  } else {
    return 0;
  }
  if (s.size() - i < length) return 0;
  for (size_t k = 1; k < length; ++k) {
    const auto c = static_cast<uint8_t>(s[i + k]);
    if ((c & 0xC0) != 0x80) return 0;
    code = code << 6 | (c & 0x3Fu);
  }
  // Overlong forms, surrogates and values past Unicode are not UTF-8; C1 controls are controls.
  const bool valid = (length != 3 || code >= 0x800) &&
                     (length != 4 || (code >= 0x10000 && code <= 0x10FFFF)) &&
                     !(code >= 0xD800 && code <= 0xDFFF);
  if (!valid || (code >= 0x80 && code <= 0x9F)) return 0;
  return length;
}

void appendEscape(std::string& out, uint8_t b) {
  switch (b) {
    case '\a':
      out += "\\a";
      return;
    case '\b':
      out += "\\b";
      return;
    case '\f':
      out += "\\f";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\t':
      out += "\\t";
      return;
    case '\v':
      out += "\\v";
      return;
    default:
      out += '\\';
      out += static_cast<char>('0' + (b >> 6));
      out += static_cast<char>('0' + ((b >> 3) & 7));
      out += static_cast<char>('0' + (b & 7));
  }
}

}  // namespace

std::string quotedName(std::string_view name) {
  bool needed = false;
  for (size_t i = 0; i < name.size() && !needed;) {
    const size_t n = printableLength(name, i);
    needed = n == 0;
    i += n;
  }
  if (!needed) return std::string(name);

  // Everything sits inside single quotes; each run of unprintable bytes closes them, is written
  // as $'…' with C escapes, and opens them again before the next printable character.
  std::string out = "'";
  bool inEscape = false;
  for (size_t i = 0; i < name.size();) {
    const size_t n = printableLength(name, i);
    if (n == 0) {
      if (!inEscape) out += "'$'";
      inEscape = true;
      appendEscape(out, static_cast<uint8_t>(name[i]));
      ++i;
      continue;
    }
    // A quote closes whatever is open, so it needs no '' of its own after an escape.
    if (name[i] == '\'') {
      out += "'\\''";
    } else {
      if (inEscape) out += "''";
      out.append(name.substr(i, n));
    }
    inEscape = false;
    i += n;
  }
  out += '\'';
  return out;
}

}  // namespace quillon
