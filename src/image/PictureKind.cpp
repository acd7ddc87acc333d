/*
 * Tells a picture's format from a file's first bytes or from the ending of its name, and words a
 * reason for bytes that are no picture. pictureKindOf tries fixed signatures first and leaves the
 * rest to the ftyp brand lookup. The lookup by ending never sees the bytes, so the two can
 * disagree about one file. describeBytes doesn't consult pictureKindOf: it suits bytes already
 * found Unknown, and a PNG signature would only get a hex dump from it. No state is kept between
 * calls.
 */
#include "image/PictureKind.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace quillon {
namespace {

// A head too short to hold the magic at that offset simply doesn't match. A magic containing a
// zero byte must come with an explicit length, since a string_view built from a plain literal
// stops at the first zero.
bool startsWith(std::span<const uint8_t> head, std::string_view magic, size_t at = 0) {
  return head.size() >= at + magic.size() && std::memcmp(head.data() + at, magic.data(), magic.size()) == 0;
}

/// The ISO base media brands (ISO/IEC 23008-12 and the AV1 image format) that mark a still
/// image file; a movie's ftyp box carries others ("isom", "qt  ", "mp42").
PictureKind heifBrand(std::string_view brand) {
  for (std::string_view b : {"avif", "avis"})
    if (brand == b) return PictureKind::Avif;
  for (std::string_view b : {"heic", "heix", "heim", "heis", "hevc", "hevx", "mif1", "msf1"})
    if (brand == b) return PictureKind::Heif;
  return PictureKind::Unknown;
}

/// The picture kind an ftyp box names: its major brand, else the first picture brand among
/// the compatible ones.
PictureKind ftypKind(std::span<const uint8_t> head) {
  if (!startsWith(head, "ftyp", 4)) return PictureKind::Unknown;
  // Big-endian, widened before shifting so that a high first byte can't overflow int: 00 00 00 1C
  // gives 28.
  const size_t boxSize = size_t{head[0]} << 24 | size_t{head[1]} << 16 | size_t{head[2]} << 8 | head[3];
  // Bounded by both the box and the bytes at hand; brandAt checks nothing itself and relies on
  // this end.
  const size_t end = std::min(boxSize, head.size());
  auto brandAt = [&](size_t at) {
    return std::string_view(reinterpret_cast<const char*>(head.data() + at), 4);
  };
  if (end < 12) return PictureKind::Unknown;
  if (const PictureKind major = heifBrand(brandAt(8)); major != PictureKind::Unknown) return major;
  // Bytes 12 to 15 hold the minor version, so compatible brands start at 16. With end at 28 the
  // loop reads 16, 20 and 24; a tail shorter than four bytes is ignored.
  for (size_t at = 16; at + 4 <= end; at += 4)
    if (const PictureKind kind = heifBrand(brandAt(at)); kind != PictureKind::Unknown) return kind;
  return PictureKind::Unknown;
}

// A dot before the last slash belongs to a directory: "a.png/b" has no ending, while "b.PNG" gives
// "png". Only ASCII letters are folded, whatever the locale.
std::string lowerEnding(std::string_view path) {
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  std::string ending(path.substr(dot + 1));
  for (char& c : ending)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return ending;
}

bool looksLikeText(std::span<const uint8_t> head) {
  for (uint8_t b : head)
    if (b < 0x09 || (b > 0x0D && b < 0x20) || b == 0x7F) return false;  // bytes of 0x80 up pass: UTF-8
  return true;
}

}  // namespace

PictureKind pictureKindOf(std::span<const uint8_t> head) {
  if (startsWith(head, "BM")) return PictureKind::Bmp;
  // Our GIF reader takes the signature in either case.
  if (head.size() >= 4 && (head[0] | 0x20) == 'g' && (head[1] | 0x20) == 'i' && (head[2] | 0x20) == 'f' &&
      head[3] == '8')
    return PictureKind::Gif;
  if (startsWith(head, "\xFF\xD8\xFF")) return PictureKind::Jpeg;
  if (startsWith(head, "\x89PNG\r\n\x1A\n")) return PictureKind::Png;
  // RIFF also wraps WAVE and AVI, so the form type at byte 8, after the chunk size, decides.
  if (startsWith(head, "RIFF") && startsWith(head, "WEBP", 8)) return PictureKind::WebP;
  // Classic TIFF (42) and BigTIFF (43), in either byte order.
  if (startsWith(head, std::string_view("II*\0", 4)) || startsWith(head, std::string_view("MM\0*", 4)) ||
      startsWith(head, std::string_view("II+\0", 4)) || startsWith(head, std::string_view("MM\0+", 4)))
    return PictureKind::Tiff;
  return ftypKind(head);
}

PictureKind pictureKindForEnding(std::string_view path) {
  struct Row {
    std::string_view ending;
    PictureKind kind;
  };
  static constexpr Row kTable[] = {
      {"bmp", PictureKind::Bmp},   {"vbmp", PictureKind::Bmp},  {"gif", PictureKind::Gif},
      {"vgif", PictureKind::Gif},  {"jpg", PictureKind::Jpeg},  {"jpeg", PictureKind::Jpeg},
      {"jpe", PictureKind::Jpeg},  {"vjpg", PictureKind::Jpeg}, {"vjpeg", PictureKind::Jpeg},
      {"png", PictureKind::Png},   {"vpng", PictureKind::Png},  {"webp", PictureKind::WebP},
      {"tif", PictureKind::Tiff},  {"tiff", PictureKind::Tiff}, {"heic", PictureKind::Heif},
      {"heif", PictureKind::Heif}, {"avif", PictureKind::Avif},
  };
  const std::string ending = lowerEnding(path);
  for (const Row& row : kTable)
    if (row.ending == ending) return row.kind;
  return PictureKind::Unknown;
}

// Never null: Unknown gives an empty string. Without a default label, compilers can warn when a
// new kind lacks a case.
const char* pictureKindName(PictureKind kind) {
  switch (kind) {
    case PictureKind::Bmp:
      return "BMP";
    case PictureKind::Gif:
      return "GIF";
    case PictureKind::Jpeg:
      return "JPG";
    case PictureKind::Png:
      return "PNG";
    case PictureKind::WebP:
      return "WebP";
    case PictureKind::Tiff:
      return "TIFF";
    case PictureKind::Heif:
      return "HEIF";
    case PictureKind::Avif:
      return "AVIF";
    case PictureKind::Unknown:
      break;
  }
  return "";
}

std::string describeBytes(std::span<const uint8_t> head) {
  if (head.empty()) return "it is empty";
  struct Row {
    std::string_view magic;
    size_t at;
    const char* what;
  };
  // The first match wins. These go before the text test because magics such as "%PDF" are
  // printable themselves. "ELF" is a separate literal since its E would otherwise be read as
  // another hex digit of \x7F.
  static constexpr Row kKnown[] = {
      {"%PDF", 0, "a PDF document"},
      {"PK\x03\x04", 0, "a ZIP archive (or an office document)"},
      {"\x1F\x8B", 0, "gzip-compressed data"},
      {"8BPS", 0, "a Photoshop document"},
      {std::string_view("\0\0\x01\0", 4), 0, "a Windows icon"},
      {std::string_view("\0\0\0\x0CjP  ", 8), 0, "a JPEG 2000 picture"},
      {"\xFF\x0A", 0, "a JPEG XL picture"},
      {std::string_view("\0\0\0\x0CJXL ", 8), 0, "a JPEG XL picture"},
      {"qoif", 0, "a QOI picture"},
      {"ftyp", 4, "an ISO media file (a clip, not a picture)"},
      {"\x1A\x45\xDF\xA3", 0, "a Matroska or WebM clip"},
      {"OggS", 0, "an Ogg stream"},
      {"ID3", 0, "MP3 audio"},
      {"fLaC", 0, "FLAC audio"},
      {"WAVE", 8, "a WAVE sound file"},
      {"AVI ", 8, "an AVI clip"},
      {std::string_view("\0\0\x01\xBA", 4), 0, "an MPEG program stream"},
      {"\x7F"
       "ELF",
       0, "a program (ELF)"},
  };
  for (const Row& row : kKnown)
    if (startsWith(head, row.magic, row.at)) return std::string("it looks like ") + row.what;
  if (looksLikeText(head)) return "it holds text";
  std::string hex = "its first bytes are";
  for (size_t i = 0; i < head.size() && i < 8; ++i) {
    // Exactly a space, two digits and the terminating zero.
    char byte[4];
    std::snprintf(byte, sizeof byte, " %02X", head[i]);
    hex += byte;
  }
  return hex;
}

}  // namespace quillon
