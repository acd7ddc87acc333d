#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "base/PackedDib.h"

namespace quillon {

/// How a camera says its picture is to be turned for showing: the eight values of the TIFF and
/// Exif Orientation tag (0x0112). 1 is upright; 0 stands for "none given".
using Orientation = int;

/// The Orientation of an Exif block: a JPEG APP1 payload ("Exif\0\0" then a TIFF header) or the
/// bare TIFF structure a WebP EXIF chunk holds. 0 when the block is damaged, says nothing, or
/// gives a value outside 1..8: a picture with a broken tag is shown as stored.
[[nodiscard]] Orientation exifOrientation(std::span<const uint8_t> exif);

/// The built-form DIB turned as `orientation` asks, so that its first row is the top of the
/// picture as a viewer shows it; the same DIB when the orientation leaves it as it is (0, 1 or
/// any other value). Null when the turned copy cannot be had: with the picture it would pass the
/// memory budget, or memory ran out.
[[nodiscard]] std::unique_ptr<PackedDib> orientDib(std::unique_ptr<PackedDib> dib, Orientation orientation);

}  // namespace quillon
