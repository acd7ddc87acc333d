#pragma once

#include <QImage>
#include <QPainterPath>
#include <QRectF>
#include <QTransform>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "player/SwfMovie.h"
#include "player/SwfTimeline.h"

class QPainter;

namespace quillon {

class SorensonDecoder;

/// Paints a movie's display list with QPainter: shapes and glyphs as paths, bitmap fills through
/// their matrices with smoothing, antialiased, video streams at their own size decoded on demand.
/// Paths and decoded pictures are cached by character; pictures and video decoders no longer on
/// the display list are dropped after each paint, so a long clip holds only the pictures it shows.
class SwfRenderer {
 public:
  explicit SwfRenderer(std::shared_ptr<const SwfMovie> movie);
  ~SwfRenderer();
  SwfRenderer(const SwfRenderer&) = delete;
  SwfRenderer& operator=(const SwfRenderer&) = delete;

  /// Fills `target` with the background and draws the stage in it scaled to fit with its aspect
  /// kept and centred ("ShowAll").
  void paint(QPainter& painter, const QRectF& target, const SwfTimeline& timeline);

  /// The stage rectangle inside `target` that `paint` uses.
  [[nodiscard]] QRectF stageRect(const QRectF& target) const;

  /// One frame as the preview would show it at `size`; for tests and thumbnails.
  [[nodiscard]] static QImage renderFrame(std::shared_ptr<const SwfMovie> movie, int frame, QSize size);

 private:
  struct FillPath {
    QPainterPath path;
    size_t style = 0;  // index into the shape's fills
  };
  struct LinePath {
    QPainterPath path;
    size_t style = 0;
  };
  struct ShapePaths {
    std::vector<FillPath> fills;
    std::vector<LinePath> lines;
  };

  const ShapePaths& shapePaths(uint16_t id, const SwfShape& shape);
  const QPainterPath& glyphPath(uint16_t fontId, const SwfFont& font, uint32_t index);
  const QImage* bitmap(uint16_t id);
  const QImage* videoPicture(uint16_t id, const SwfVideoStream& video, uint16_t frame);
  void drawShape(QPainter& painter, uint16_t id, const SwfShape& shape, const SwfDisplayObject& object);
  void drawText(QPainter& painter, const SwfText& text, const SwfDisplayObject& object,
                const QTransform& base);
  void dropUnusedBitmaps(const SwfTimeline& timeline);

  std::shared_ptr<const SwfMovie> movie_;
  std::map<uint16_t, ShapePaths> shapes_;
  std::map<std::pair<uint16_t, uint32_t>, QPainterPath> glyphs_;
  std::map<uint16_t, QImage> bitmaps_;
  struct VideoState;
  std::map<uint16_t, VideoState> videos_;
};

/// The contours of one fill style: edges that have the style on their right (fill 1) as they
/// are, edges that have it on their left (fill 0) reversed, joined end to start into closed
/// subpaths. `style` counts from 1; a glyph passes 0 to take every edge that fills anything.
[[nodiscard]] QPainterPath fillPathFor(const std::vector<SwfEdge>& edges, uint32_t style);

}  // namespace quillon
