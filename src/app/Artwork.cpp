/*
 * Paints the main dialog's backdrop and the application icon in code, so no image files are
 * loaded. The backdrop takes its rectangles from the layout constants through dluRect, so panels,
 * faces and captions follow a control whose rectangle changes, while the gaps around them are
 * fixed pixels. Painting runs back to front on one QPainter, and the opaque gradient has to come
 * first. Both pictures share the quill drawing, which scales to whatever box it is given.
 */
#include "app/Artwork.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "app/DialogUnits.h"
#include "app/MainDialogLayout.h"

namespace quillon {
namespace {

const QColor kTop(46, 64, 83);
const QColor kBottom(24, 33, 43);
const QColor kLabel(226, 234, 242);
const QColor kMuted(150, 170, 190);
const QColor kAccent(240, 180, 60);

// Sized in pixels, not points, because the caption boxes are pixel rectangles and must not depend
// on the screen's DPI. Qt substitutes another family if this one is not installed.
QFont artFont(int pixelSize, bool bold) {
  QFont font(QStringLiteral("Nimbus Sans"));
  font.setPixelSize(pixelSize);
  font.setBold(bold);
  return font;
}

/// A quill in the unit square, nib at the bottom left.
void drawQuill(QPainter& p, const QRectF& box, const QColor& vane, const QColor& shaft) {
  p.save();
  p.translate(box.topLeft());
  // From here one unit is the whole box, so pen widths are fractions too: the 0.045 shaft is about
  // 2 px wide in a 46 px box. The restore at the end keeps this scale from reaching the caller.
  p.scale(box.width(), box.height());
  QPainterPath feather;
  feather.moveTo(0.22, 0.80);
  feather.cubicTo(0.22, 0.50, 0.45, 0.18, 0.90, 0.06);
  feather.cubicTo(0.80, 0.40, 0.58, 0.70, 0.22, 0.80);
  QLinearGradient fill(0.2, 0.8, 0.9, 0.1);
  // A factor of 130 divides the colour's HSV value by 1.3, taking the accent's 240 to about 185 at
  // the nib; lighter(130) multiplies it at the tip.
  fill.setColorAt(0, vane.darker(130));
  fill.setColorAt(1, vane.lighter(130));
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawPath(feather);
  // Notches cut into the vane.
  p.setPen(QPen(QColor(0, 0, 0, 70), 0.025));
  p.drawLine(QPointF(0.55, 0.36), QPointF(0.70, 0.31));
  p.drawLine(QPointF(0.40, 0.55), QPointF(0.52, 0.56));
  QPen pen(shaft, 0.045, Qt::SolidLine, Qt::RoundCap);
  p.setPen(pen);
  p.drawLine(QPointF(0.10, 0.92), QPointF(0.78, 0.20));
  p.restore();
}

// Grows the control's rectangle by margin on each side, leaving a rim visible around it. The pen
// and brush stay changed afterwards, so callers set their own before drawing more shapes.
void drawFace(QPainter& p, const QRect& around, int margin) {
  QRectF face = QRectF(around).adjusted(-margin, -margin, margin, margin);
  QLinearGradient g(face.topLeft(), face.bottomLeft());
  g.setColorAt(0, QColor(82, 104, 126));
  g.setColorAt(1, QColor(52, 70, 88));
  p.setPen(QPen(QColor(255, 255, 255, 55), 1));
  p.setBrush(g);
  // The half-pixel inset centres the 1 px outline on pixel centres, which keeps its straight edges
  // sharp under antialiasing.
  p.drawRoundedRect(face.adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
}

void drawLabel(QPainter& p, const QRect& box, const QString& text, Qt::Alignment align, int size = 11,
               bool bold = true, const QColor& color = kLabel) {
  p.setFont(artFont(size, bold));
  p.setPen(color);
  p.drawText(box, static_cast<int>(align | Qt::TextSingleLine), text);
}

}  // namespace

QColor accentColour() { return kAccent; }

QPixmap dialogBackground() {
  using namespace layout;
  QPixmap pixmap(kDialogWidthPx, kDialogHeightPx);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);

  QLinearGradient sky(0, 0, 0, kDialogHeightPx);
  sky.setColorAt(0, kTop);
  sky.setColorAt(1, kBottom);
  p.fillRect(pixmap.rect(), sky);

  // The settings panel across the top: file, frame rate, quality.
  QRect path = dluRect(kPathEdit), rate = dluRect(kFrameRateEdit), quality = dluRect(kQualityEdit);
  QRect rateSpin = dluRect(kFrameRateSpin);
  // The last two arguments are width and height: taking off the 5 px top puts the bottom edge 10
  // px below the frame rate field.
  QRectF panel(6, 5, dluRect(kPathEdit).right() + 10, rate.bottom() + 10 - 5);
  p.setPen(QPen(QColor(255, 255, 255, 40), 1));
  p.setBrush(QColor(255, 255, 255, 16));
  p.drawRoundedRect(panel.adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
  drawLabel(p, QRect(path.left() + 1, 9, path.width(), path.top() - 10),
            QStringLiteral("Video or picture file"), Qt::AlignLeft | Qt::AlignBottom);
  // Right-aligned in a box ending 6 px before the field, so the caption stays next to it whatever
  // its text width.
  drawLabel(p, QRect(path.left(), rate.top() - 2, rate.left() - path.left() - 6, rate.height() + 4),
            QStringLiteral("Frame rate"), Qt::AlignRight | Qt::AlignVCenter);
  int qualityLabelLeft = rateSpin.right() + 8;
  drawLabel(
      p,
      QRect(qualityLabelLeft, quality.top() - 2, quality.left() - qualityLabelLeft - 6, quality.height() + 4),
      QStringLiteral("Quality"), Qt::AlignRight | Qt::AlignVCenter);

  // The dark stage behind the preview.
  QRect preview = dluRect(kPreview);
  QRectF stage = QRectF(preview).adjusted(-6, -6, 6, 6);
  p.setPen(QPen(QColor(90, 118, 146), 1));
  p.setBrush(QColor(12, 16, 21));
  p.drawRoundedRect(stage.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
  drawLabel(p, QRect(preview.left() - 5, static_cast<int>(stage.top()) - 14, 120, 13),
            QStringLiteral("PREVIEW"), Qt::AlignLeft | Qt::AlignVCenter, 9, true, kMuted);

  // Faces behind the buttons, grouped by what they do.
  drawFace(p, dluRect(kBrowseButton), 3);
  drawFace(p, dluRect(kSoundtrackButton), 3);
  drawFace(p, dluRect(kGenerateButton).united(dluRect(kProgress)), 4);
  drawFace(p, dluRect(kViewButton).united(dluRect(kSaveAsButton)), 4);
  drawFace(p, dluRect(kExitButton), 3);
  QRect generate = dluRect(kGenerateButton), view = dluRect(kViewButton);
  drawLabel(p, QRect(generate.left() - 4, generate.top() - 18, generate.width() + 8, 12),
            QStringLiteral("CONVERT"), Qt::AlignHCenter | Qt::AlignBottom, 9, true, kMuted);
  drawLabel(p, QRect(view.left() - 4, view.top() - 18, view.width() + 8, 12), QStringLiteral("MOVIE"),
            Qt::AlignHCenter | Qt::AlignBottom, 9, true, kMuted);

  // The logo between the movie buttons and Exit.
  QRect saveAs = dluRect(kSaveAsButton), exit = dluRect(kExitButton);
  int logoTop = saveAs.bottom() + 14;
  int logoBottom = exit.top() - 10;
  // Keeps 20 px under the quill for the name and caps the side at 46: a gap of 80 px gives 46, one
  // of 50 gives 30.
  int logoSide = std::min(46, logoBottom - logoTop - 20);
  QRectF quill(saveAs.center().x() - logoSide / 2.0, logoTop, logoSide, logoSide);
  drawQuill(p, quill, kAccent, QColor(250, 244, 230));
  drawLabel(p, QRect(saveAs.left() - 10, static_cast<int>(quill.bottom()) + 1, saveAs.width() + 20, 20),
            QStringLiteral("Quillon"), Qt::AlignHCenter | Qt::AlignTop, 16, true, kLabel);
  return pixmap;
}

QIcon applicationIcon() {
  QIcon icon;
  for (int side : {16, 24, 32, 48, 64, 128, 256}) {
    QPixmap pixmap(side, side);
    // A new pixmap's contents are undefined, and the area outside the rounded corners is never
    // painted.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QRectF tile(0.5, 0.5, side - 1.0, side - 1.0);
    QLinearGradient g(tile.topLeft(), tile.bottomRight());
    g.setColorAt(0, QColor(64, 98, 130));
    g.setColorAt(1, QColor(22, 34, 48));
    // The outline scales with the icon, from 0.5 px at 16 to 8 px at 256.
    p.setPen(QPen(QColor(255, 255, 255, 60), side / 32.0));
    p.setBrush(g);
    p.drawRoundedRect(tile, side * 0.2, side * 0.2);
    // Each axis loses 0.22 of the side in total, so the quill's box stays square and sits slightly
    // up and to the right.
    drawQuill(p, tile.adjusted(side * 0.12, side * 0.1, -side * 0.1, -side * 0.12), kAccent,
              QColor(250, 244, 230));
    icon.addPixmap(pixmap);
  }
  return icon;
}

}  // namespace quillon
