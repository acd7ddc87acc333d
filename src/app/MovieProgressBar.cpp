#include "app/MovieProgressBar.h"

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
    painter.drawText(room, Qt::AlignCenter, QFontMetrics(font()).elidedText(step_, Qt::ElideMiddle, room.width()));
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
    painter.drawText(room, Qt::AlignCenter, QFontMetrics(font).elidedText(line, Qt::ElideRight, room.width()));
    return;
  }
  if (QFontMetrics(font).horizontalAdvance(line) <= room.width()) {
    painter.setFont(font);
    painter.drawText(room, Qt::AlignCenter, line);
    return;
  }
  // Two lines must share the bar's height; the name gives way in its middle, where names of
  // one series differ least.
  font.setPixelSize(std::max(6, room.height() / 2 - 1));
  painter.setFont(font);
  const QFontMetrics metrics(font);
  QRect top = room, bottom = room;
  top.setBottom(room.center().y());
  bottom.setTop(room.center().y() + 1);
  painter.drawText(top, Qt::AlignHCenter | Qt::AlignBottom,
                   metrics.elidedText(name_, Qt::ElideMiddle, room.width()));
  painter.drawText(bottom, Qt::AlignHCenter | Qt::AlignTop, metrics.elidedText(size_, Qt::ElideRight, room.width()));
}

}  // namespace quillon
