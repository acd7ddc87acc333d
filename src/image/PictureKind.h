#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace quillon {

/// The picture formats a reader takes.
enum class PictureKind { Unknown, Bmp, Gif, Jpeg, Png, WebP, Tiff, Heif, Avif };

/// The endings people's pictures carry (lower case, without the dot), as file choosers offer
/// them; pictureKindForEnding takes these and the old "v" forms.
inline constexpr std::string_view kPictureEndings[] = {"bmp",  "jpg", "jpeg", "jpe",  "gif",  "png",
                                                       "webp", "tif", "tiff", "heic", "heif", "avif"};

/// How many of a file's first bytes pictureKindOf and describeBytes look at.
inline constexpr size_t kSniffBytes = 64;

/// The kind a file's first bytes (its signature) show, Unknown for none of ours. Files are read by
/// what they hold, so a PNG named .jpg still reads, and a name without an ending too.
[[nodiscard]] PictureKind pictureKindOf(std::span<const uint8_t> head);

/// The kind a path's ending names ("bmp", "jpg", "tif", … and the old "v" forms), Unknown for
/// none: the reader for a file whose signature is damaged.
[[nodiscard]] PictureKind pictureKindForEnding(std::string_view path);

/// The format's name as people say it: "BMP", "JPG", "PNG", "HEIF", …
[[nodiscard]] const char* pictureKindName(PictureKind kind);

/// What the first bytes of a file that no reader takes look like, for its reason: "it is
/// empty", "it holds text", "it looks like a PDF document", or its first bytes in hex.
[[nodiscard]] std::string describeBytes(std::span<const uint8_t> head);

}  // namespace quillon
