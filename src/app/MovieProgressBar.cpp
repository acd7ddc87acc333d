#include "app/MovieProgressBar.h"

#include <QFontInfo>
#include <QPainter>
#include <algorithm>
#include <QStyleOptionProgressBar>

namespace quillon {
namespace {
const QString kSeparator = QStringLiteral(" \u2014 ");
}

MovieProgressBar::MovieProgressBar(QWidget* parent) : QProgressBar(parent) {
  setRange(0, 100);
  setValue(0);
  setTextVisible(false);
}

void MovieProgressBar::setMovie(const QString& name, const QString& size) {
  name_ = name;
  size_ = size;
  if (!name.isEmpty()) note_.clear();
  showText();
}

void MovieProgressBar::setNote(const QString& note) {
  note_ = note;
  if (!note.isEmpty()) {
    name_.clear();
    size_.clear();
  }
  showText();
}

void MovieProgressBar::setStep(const QString& step) {
  step_ = step;
  showText();
}

void MovieProgressBar::showText() {
  // The whole line is the bar's text, for tooltips and for screen readers.
  const QString line = !note_.isEmpty() ? note_ : !name_.isEmpty() ? name_ + kSeparator + size_ : step_;
  setFormat(line.isEmpty() ? QStringLiteral("%p%") : line);
  // The bar's own text would not fit; paintEvent draws it.
  setTextVisible(!line.isEmpty() && step_.isEmpty());
  update();
}

void MovieProgressBar::paintEvent(QPaintEvent* event) {
  if (name_.isEmpty() && note_.isEmpty()) {
    QProgressBar::paintEvent(event);
    if (step_.isEmpty()) return;
    // Over the bar, the name giving way in its middle where names of one series differ least.
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    const QRect room = rect().adjusted(3, 1, -3, -1);
    painter.drawText(room, Qt::AlignCenter,
                     QFontMetrics(font()).elidedText(step_, Qt::ElideMiddle, room.width()));
    return;
  }
  QPainter painter(this);
  QStyleOptionProgressBar option;
  initStyleOption(&option);
  style()->drawControl(QStyle::CE_ProgressBarGroove, &option, &painter, this);
  const QRect room = rect().adjusted(3, 1, -3, -1);
  painter.setPen(palette().color(QPalette::Text));
  QFont font = this->font();
  const QString line = note_.isEmpty() ? name_ + kSeparator + size_ : note_;
  if (!note_.isEmpty()) {
    painter.drawText(room, Qt::AlignCenter,
                     QFontMetrics(font).elidedText(line, Qt::ElideRight, room.width()));
    return;
  }
  if (QFontMetrics(font).horizontalAdvance(line) <= room.width()) {
    painter.setFont(font);
    painter.drawText(room, Qt::AlignCenter, line);
    return;
  }
  // Two lines must share the box's height inside its border, with a pixel to spare: the face
  // shrinks until both lines' whole height fits, so that no glyph touches the border or is cut
  // by it at any scale. The name gives way in its middle, where names of one series differ least.
  const QRect inside = rect().adjusted(3, 2, -3, -2);
  int pixels = font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
  font.setPixelSize(pixels);
  while (pixels > 6 && 2 * QFontMetrics(font).height() > inside.height()) font.setPixelSize(--pixels);
  painter.setFont(font);
  const QFontMetrics metrics(font);
  const int lineHeight = metrics.height();
  const int top = inside.top() + std::max(0, inside.height() - 2 * lineHeight) / 2;
  painter.drawText(QRect(inside.left(), top, inside.width(), lineHeight), Qt::AlignCenter,
                   metrics.elidedText(name_, Qt::ElideMiddle, inside.width()));
  painter.drawText(QRect(inside.left(), top + lineHeight, inside.width(), lineHeight), Qt::AlignCenter,
                   metrics.elidedText(size_, Qt::ElideRight, inside.width()));
}

}  // namespace quillon
