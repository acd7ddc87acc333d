/*
 * Draws the frame a timeline stands at and keeps what was costly to build for the next paint.
 * `paint` fits the stage into the target and walks the display list; for each object it finds the
 * character, sets the transform and hands over to the shape, text or video code. That code asks
 * the caches first and builds paths, pictures or decoder state only on a miss. Shape coordinates
 * stay in twips until the painter's transform turns them into pixels. Cleaning the caches comes
 * last, because drawing uses pointers into them.
 */
#include "player/SwfRenderer.h"

#include <QBuffer>
#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <algorithm>
#include <set>
#include <string>
#include <type_traits>

#include "platform/SorensonDecoder.h"

namespace quillon {
namespace {

constexpr double kTwips = 20.0;
// Gradients are defined on a square of ±16384 twips that their matrix maps into the shape.
constexpr double kGradientHalfSide = 16384.0;
// A glyph is designed on a square of this many units, scaled to the text height.
constexpr double kGlyphEm = 1024.0;
// Pictures larger than this are not decoded for the preview.
constexpr qint64 kMaxBitmapPixels = qint64{1} << 26;

// Qt multiplies row vectors, so in `A * B` the matrix A acts on a point first; the products below
// read from the innermost space outwards.
QTransform toQt(const SwfTransform& m) { return QTransform(m.a, m.b, m.c, m.d, m.tx, m.ty); }

QColor toQt(SwfRgba c, const std::optional<SwfColorTransform>& t) {
  if (t) c = t->apply(c);
  return QColor(c.r, c.g, c.b, c.a);
}

using PointKey = std::pair<int32_t, int32_t>;

}  // namespace

// Directs each bordering edge so that the fill lies on the same side, then walks from edge to edge
// by exact integer end points. The edges (0,0)-(10,0), (0,10)-(0,0), (10,0)-(10,10),
// (10,10)-(0,10) come out as one square although they are stored out of order.
QPainterPath fillPathFor(const std::vector<SwfEdge>& edges, uint32_t style) {
  struct Directed {
    int32_t x0, y0, cx, cy, x1, y1;
    bool curved;
  };
  std::vector<Directed> directed;
  for (const SwfEdge& e : edges) {
    // For a glyph the side does not matter: an edge that fills on either side is taken once, in
    // its stored direction.
    bool right = style == 0 ? (e.fill1 != 0 || e.fill0 != 0) : e.fill1 == style;
    bool left = style != 0 && e.fill0 == style;
    // An edge with the style on both sides goes in twice, once each way; under odd-even filling
    // the two copies cancel out.
    if (right) directed.push_back({e.x0, e.y0, e.cx, e.cy, e.x1, e.y1, e.curved});
    if (left) directed.push_back({e.x1, e.y1, e.cx, e.cy, e.x0, e.y0, e.curved});
  }
  // Several edges may start at one point, where contours touch, so a plain map would lose some of
  // them.
  std::multimap<PointKey, size_t> byStart;
  for (size_t i = 0; i < directed.size(); ++i) byStart.emplace(PointKey{directed[i].x0, directed[i].y0}, i);
  std::vector<bool> used(directed.size(), false);
  QPainterPath path;
  path.setFillRule(Qt::OddEvenFill);
  for (size_t first = 0; first < directed.size(); ++first) {
    if (used[first]) continue;
    PointKey start{directed[first].x0, directed[first].y0};
    path.moveTo(start.first, start.second);
    size_t current = first;
    for (;;) {
      used[current] = true;
      const Directed& d = directed[current];
      if (d.curved)
        path.quadTo(d.cx, d.cy, d.x1, d.y1);
      else
        path.lineTo(d.x1, d.y1);
      PointKey end{d.x1, d.y1};
      if (end == start) break;
      auto [lo, hi] = byStart.equal_range(end);
      // Skipping used edges also ends the walk: each step uses up one edge, so it cannot circle
      // for ever.
      auto next = std::find_if(lo, hi, [&](const auto& entry) { return !used[entry.second]; });
      if (next == hi) break;  // an open contour: closing it below is the best guess
      current = next->second;
    }
    path.closeSubpath();
  }
  return path;
}

/// A stream's decoder and the frame it decoded last, so that playing on decodes one frame.
struct SwfRenderer::VideoState {
  std::unique_ptr<SorensonDecoder> decoder;
  int decoded = -1;  ///< the frame the picture shows; -1 before any
  QImage picture;
  bool unusable = false;  ///< no decoder could be made: the stream is not drawn
};

SwfRenderer::SwfRenderer(std::shared_ptr<const SwfMovie> movie) : movie_(std::move(movie)) {}
// Defined here because destroying `videos_` needs the full VideoState and SorensonDecoder types,
// which the header only declares.
SwfRenderer::~SwfRenderer() = default;

// Builds a shape's paths once per character id. The reference stays valid while other shapes are
// added, since map nodes do not move and nothing erases from `shapes_`.
const SwfRenderer::ShapePaths& SwfRenderer::shapePaths(uint16_t id, const SwfShape& shape) {
  auto it = shapes_.find(id);
  if (it != shapes_.end()) return it->second;
  ShapePaths paths;
  // Style 0 means no style and is left out, so `style - 1` below cannot wrap. The sets are
  // ordered, so fills are painted by rising style number.
  std::set<uint32_t> fillsUsed, linesUsed;
  for (const SwfEdge& e : shape.edges) {
    if (e.fill0) fillsUsed.insert(e.fill0);
    if (e.fill1) fillsUsed.insert(e.fill1);
    if (e.line) linesUsed.insert(e.line);
  }
  for (uint32_t style : fillsUsed) paths.fills.push_back({fillPathFor(shape.edges, style), style - 1});
  for (uint32_t style : linesUsed) {
    QPainterPath path;
    bool open = false;
    QPointF pen;
    for (const SwfEdge& e : shape.edges) {
      // An edge of another style ends the run, so the next matching edge starts a new subpath even
      // where the points meet. Only edges stored one after another get a round join; elsewhere the
      // line ends in caps.
      if (e.line != style) {
        open = false;
        continue;
      }
      QPointF from(e.x0, e.y0);
      if (!open || from != pen) path.moveTo(from);
      if (e.curved)
        path.quadTo(e.cx, e.cy, e.x1, e.y1);
      else
        path.lineTo(e.x1, e.y1);
      pen = QPointF(e.x1, e.y1);
      open = true;
    }
    paths.lines.push_back({path, style - 1});
  }
  return shapes_.emplace(id, std::move(paths)).first->second;
}

const QPainterPath& SwfRenderer::glyphPath(uint16_t fontId, const SwfFont& font, uint32_t index) {
  auto key = std::make_pair(fontId, index);
  auto it = glyphs_.find(key);
  if (it != glyphs_.end()) return it->second;
  QPainterPath path;
  // An index beyond the font is cached as an empty path: nothing is painted, but the text still
  // moves on by the glyph's advance.
  if (index < font.glyphs.size()) path = fillPathFor(font.glyphs[index].edges, 0);
  return glyphs_.emplace(key, std::move(path)).first->second;
}

// A missing or undecodable picture is stored as a null image, so it is not tried again while the
// entry stays in the cache.
const QImage* SwfRenderer::bitmap(uint16_t id) {
  auto it = bitmaps_.find(id);
  if (it != bitmaps_.end()) return it->second.isNull() ? nullptr : &it->second;
  QImage image;
  if (const auto* b = movie_->find<SwfBitmap>(id)) {
    // fromRawData wraps the movie's bytes without copying; they outlive the reader because
    // `movie_` keeps the movie alive.
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(b->jpeg.data()),
                                               static_cast<qsizetype>(b->jpeg.size()));
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer, "jpeg");
    QSize size = reader.size();
    // The size comes from the header, before any pixels are decoded. 8192 x 8192 is exactly the
    // limit and passes; the 64-bit product cannot overflow.
    if (size.isValid() && qint64{size.width()} * size.height() <= kMaxBitmapPixels) image = reader.read();
  }
  const QImage& stored = bitmaps_.emplace(id, std::move(image)).first->second;
  return stored.isNull() ? nullptr : &stored;
}

// Returns a pointer into `videos_`, good until the next call for this stream or until the stream
// is dropped after the paint.
const QImage* SwfRenderer::videoPicture(uint16_t id, const SwfVideoStream& video, uint16_t frame) {
  constexpr uint8_t kSorensonH263 = 2;
  if (video.codec != kSorensonH263 || video.frames.empty()) return nullptr;
  VideoState& state = videos_[id];
  if (state.unusable) return nullptr;
  if (!state.decoder) {
    Result<std::unique_ptr<SorensonDecoder>> opened = SorensonDecoder::open();
    if (!opened) {
      // Remembered so that a failed open is not repeated on each paint.
      state.unusable = true;
      return nullptr;
    }
    state.decoder = std::move(opened).value();
  }
  // The frame shown is the latest frame the stream has at or before the one asked for.
  auto target = video.frames.upper_bound(frame);
  // With stored frames 0, 3 and 6, asking for 4 finds 6 and steps back to 3. Before the first
  // stored frame there is nothing to show.
  if (target == video.frames.begin()) return nullptr;
  --target;
  if (target->first == state.decoded) return state.picture.isNull() ? nullptr : &state.picture;
  // Decoding starts from the keyframe before it, unless the picture held lies between the two:
  // playing on decodes one frame per frame, a loop or a jump back at most a keyframe interval.
  auto from = target;
  while (from != video.frames.begin() && !SorensonDecoder::isKeyframe(from->second)) --from;
  // With a keyframe at 0 and frame 11 held, a target of 12 decodes only 12; with 20 held, it
  // restarts and decodes from 0. A decoder that has not run yet needs no restart.
  if (state.decoded >= from->first && state.decoded < target->first) {
    from = video.frames.upper_bound(static_cast<uint16_t>(state.decoded));
  } else if (state.decoded >= 0) {
    state.decoder->restart();
  }
  // The decode call below stands left of the `||` so that it runs for each frame; the other way
  // round, the first success would skip the rest.
  bool decodedAny = false;
  for (auto it = from;; ++it) {
    // A frame that does not decode leaves the picture before it on show.
    decodedAny = state.decoder->decode(it->second).ok() || decodedAny;
    if (it == target) break;
  }
  // Set even when decoding failed, so that a damaged frame is not decoded again on each paint.
  state.decoded = target->first;
  const SorensonDecoder& d = *state.decoder;
  // The QImage only wraps the decoder's buffer; the copy keeps the picture intact when the decoder
  // moves on.
  if (decodedAny && d.width() > 0)
    state.picture = QImage(d.pixels(), d.width(), d.height(), d.stride(), QImage::Format_RGB32).copy();
  return state.picture.isNull() ? nullptr : &state.picture;
}

// Expects the painter's transform to map shape coordinates to the device already. Fills go first
// so that the lines lie on top of them.
void SwfRenderer::drawShape(QPainter& painter, uint16_t id, const SwfShape& shape,
                            const SwfDisplayObject& object) {
  const ShapePaths& paths = shapePaths(id, shape);
  for (const FillPath& fill : paths.fills) {
    // A style number past the end of the list leaves its contour unpainted.
    if (fill.style >= shape.fills.size()) continue;
    const SwfFillStyle& style = shape.fills[fill.style];
    switch (style.kind) {
      case SwfFillStyle::Kind::Solid:
        painter.fillPath(fill.path, toQt(style.color, object.colorTransform));
        break;
      case SwfFillStyle::Kind::LinearGradient:
      case SwfFillStyle::Kind::RadialGradient: {
        QGradientStops stops;
        // Ratios run from 0 to 255 and Qt wants 0 to 1: a ratio of 51 becomes 0.2.
        for (const SwfGradientStop& s : style.stops)
          stops.append({s.ratio / 255.0, toQt(s.color, object.colorTransform)});
        // Without this, Qt would fall back to its own black to white gradient.
        if (stops.isEmpty()) break;
        QBrush brush;
        if (style.kind == SwfFillStyle::Kind::LinearGradient) {
          QLinearGradient g(-kGradientHalfSide, 0, kGradientHalfSide, 0);
          g.setStops(stops);
          brush = QBrush(g);
        } else {
          QRadialGradient g(0, 0, kGradientHalfSide);
          g.setStops(stops);
          brush = QBrush(g);
        }
        // Maps the gradient square into shape coordinates; the painter's transform then applies to
        // the brush as well.
        brush.setTransform(toQt(style.matrix));
        painter.fillPath(fill.path, brush);
        break;
      }
      case SwfFillStyle::Kind::Bitmap: {
        const QImage* image = bitmap(style.bitmapId);
        if (!image) break;
        if (style.tiled) {
          QBrush brush(*image);
          brush.setTransform(toQt(style.matrix));
          painter.fillPath(fill.path, brush);
        } else {
          // Drawn once inside the outline rather than as a brush, so that smoothing at the
          // picture's edges does not blend in the opposite edge of a repeated copy.
          painter.save();
          // The clip must be set before the transform changes, as the outline is in shape
          // coordinates. Intersecting keeps the stage clip that `paint` set.
          painter.setClipPath(fill.path, Qt::IntersectClip);
          // Picture pixels go through the fill's matrix into the shape, then on to the device.
          painter.setTransform(toQt(style.matrix) * painter.transform());
          painter.drawImage(QPointF(0, 0), *image);
          painter.restore();
        }
        break;
      }
    }
  }
  for (const LinePath& line : paths.lines) {
    if (line.style >= shape.lines.size()) continue;
    const SwfLineStyle& style = shape.lines[line.style];
    // The width is in shape units, so lines grow and shrink with the stage.
    QPen pen(toQt(style.color, object.colorTransform), style.width, Qt::SolidLine, Qt::RoundCap,
             Qt::RoundJoin);
    if (style.width == 0) {
      pen.setWidth(1);
      pen.setCosmetic(true);  // a hairline stays one pixel wide at any scale
    }
    painter.strokePath(line.path, pen);
  }
}

// Takes `base` because each glyph sets the painter's whole transform anew.
void SwfRenderer::drawText(QPainter& painter, const SwfText& text, const SwfDisplayObject& object,
                           const QTransform& base) {
  QTransform textToDevice = toQt(text.matrix) * toQt(object.matrix) * base;
  for (const SwfTextRun& run : text.runs) {
    const SwfFont* font = movie_->find<SwfFont>(run.fontId);
    if (!font) continue;
    QColor color = toQt(run.color, object.colorTransform);
    double scale = run.height / kGlyphEm;
    double x = run.x;
    for (const SwfGlyphEntry& glyph : run.glyphs) {
      const QPainterPath& path = glyphPath(run.fontId, *font, glyph.index);
      // The glyph is scaled before it is moved, so `x`, `run.y` and the advances stay in text
      // units. A height of 512 halves the outline but leaves the advances as they are.
      painter.setTransform(QTransform::fromScale(scale, scale) * QTransform::fromTranslate(x, run.y) *
                           textToDevice);
      painter.fillPath(path, color);
      x += glyph.advance;
    }
  }
}

// Erases pictures that no placed shape fills with, and video states whose stream is not placed.
// Masks count as placed although they are not drawn. A stream that comes back starts with a new
// decoder.
void SwfRenderer::dropUnusedBitmaps(const SwfTimeline& timeline) {
  std::set<uint16_t> shown;
  for (const auto& [depth, object] : timeline.objects()) {
    if (const auto* shape = movie_->find<SwfShape>(object.characterId))
      for (const SwfFillStyle& fill : shape->fills)
        if (fill.kind == SwfFillStyle::Kind::Bitmap) shown.insert(fill.bitmapId);
  }
  std::erase_if(bitmaps_, [&](const auto& entry) { return !shown.contains(entry.first); });
  std::erase_if(videos_, [&](const auto& entry) {
    return std::none_of(timeline.objects().begin(), timeline.objects().end(),
                        [&](const auto& placed) { return placed.second.characterId == entry.first; });
  });
}

// A stage of 11000 x 8000 twips is 550 x 400 pixels. In a target of 1100 x 1000 the scale is
// min(2, 2.5) = 2, giving 1100 x 800 with bars of 100 above and below. An empty stage or target
// gives an empty rectangle.
QRectF SwfRenderer::stageRect(const QRectF& target) const {
  double w = (static_cast<double>(movie_->frameRect.xMax) - movie_->frameRect.xMin) / kTwips;
  double h = (static_cast<double>(movie_->frameRect.yMax) - movie_->frameRect.yMin) / kTwips;
  if (w <= 0 || h <= 0 || target.isEmpty()) return {};
  double s = std::min(target.width() / w, target.height() / h);
  QSizeF size(w * s, h * s);
  return QRectF(target.center() - QPointF(size.width() / 2, size.height() / 2), size);
}

void SwfRenderer::paint(QPainter& painter, const QRectF& target, const SwfTimeline& timeline) {
  SwfRgba bg = timeline.background();
  painter.fillRect(target, QColor(bg.r, bg.g, bg.b));
  QRectF stage = stageRect(target);
  if (stage.isEmpty()) return;
  double w = (static_cast<double>(movie_->frameRect.xMax) - movie_->frameRect.xMin);
  // Pixels per twip, since `w` is not divided by 20 here: 1100 / 11000 = 0.1.
  double s = stage.width() / w;
  // Moves the frame's corner to the origin, scales, then moves it to the stage's corner. The
  // setTransform calls below replace the painter's own transform instead of adding to it, so the
  // caller should pass a painter without one.
  QTransform base = QTransform::fromTranslate(-movie_->frameRect.xMin, -movie_->frameRect.yMin) *
                    QTransform::fromScale(s, s) * QTransform::fromTranslate(stage.left(), stage.top());
  painter.save();
  painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
  painter.setClipRect(stage);
  for (const auto& [depth, object] : timeline.objects()) {
    if (object.isMask) continue;
    // Video streams are kept apart from the dictionary, so they are looked up first. The object's
    // ratio is the number of the video frame to show.
    if (auto video = movie_->videoStreams.find(object.characterId); video != movie_->videoStreams.end()) {
      const SwfVideoStream& stream = video->second;
      if (const QImage* picture = videoPicture(object.characterId, stream, object.ratio)) {
        painter.setTransform(toQt(object.matrix) * base);
        // The picture is stretched to the stream's declared size, whatever size the decoder gave.
        painter.drawImage(QRectF(0, 0, stream.width * kTwips, stream.height * kTwips), *picture);
      }
      continue;
    }
    auto it = movie_->dictionary.find(object.characterId);
    if (it == movie_->dictionary.end()) continue;
    if (const auto* shape = std::get_if<SwfShape>(&it->second)) {
      painter.setTransform(toQt(object.matrix) * base);
      drawShape(painter, object.characterId, *shape, object);
    } else if (const auto* text = std::get_if<SwfText>(&it->second)) {
      drawText(painter, *text, object, base);
    }
  }
  painter.restore();
  dropUnusedBitmaps(timeline);
}

// The timeline and the renderer live for this call only, so nothing is cached between calls.
// Without a movie the image stays black.
QImage SwfRenderer::renderFrame(std::shared_ptr<const SwfMovie> movie, int frame, QSize size) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(Qt::black);
  if (!movie) return image;
  SwfTimeline timeline(*movie);
  timeline.gotoFrame(frame);
  SwfRenderer renderer(movie);
  QPainter painter(&image);
  renderer.paint(painter, QRectF(QPointF(0, 0), QSizeF(size)), timeline);
  return image;
}

}  // namespace quillon
