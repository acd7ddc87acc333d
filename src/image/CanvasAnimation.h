#pragma once

#include <memory>
#include <string>

#include "base/PackedDib.h"
#include "image/AnimationCanvas.h"
#include "image/AnimationDecoder.h"

namespace quillon {

/// What becomes of a picture's rectangle before the next picture is drawn (GIF's disposal
/// methods, APNG's dispose operations).
enum class Disposal { Keep, Background, Previous };

/// Where one picture goes on the canvas and how.
struct CanvasPlacement {
  CanvasRect rect;
  Disposal disposal = Disposal::Keep;
  bool blend = true;  ///< composited over the canvas; otherwise it replaces the rectangle
};

/// An animation whose pictures are composited here, one by one, as their placements ask: the
/// kinds decode each picture and say where it goes.
class CanvasAnimation : public AnimationDecoder {
 public:
  Status drawNext() final;
  bool rewind() final;
  const uint8_t* row(int y) const final { return canvas_.row(y); }

 protected:
  /// Makes the canvas of width_ × height_ once the limits are checked; false with the reason.
  [[nodiscard]] bool startCanvas(std::string& reason);
  [[nodiscard]] virtual const CanvasPlacement& placement(size_t picture) const = 0;
  /// The picture as a built-form DIB of its rectangle's size; null, with the reason, when it
  /// cannot be decoded.
  [[nodiscard]] virtual std::unique_ptr<PackedDib> decodePicture(size_t picture,
                                                                 std::string& reason) const = 0;

 private:
  AnimationCanvas canvas_;
  size_t next_ = 0;
};

}  // namespace quillon
