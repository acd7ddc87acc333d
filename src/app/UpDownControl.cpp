#include "app/UpDownControl.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>
#include <QWheelEvent>

namespace quillon {

UpDownControl::UpDownControl(QWidget* parent)
    : QWidget(parent), up_(new QToolButton(this)), down_(new QToolButton(this)) {
  for (QToolButton* button : {up_, down_}) {
    button->setAutoRepeat(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoRaise(false);
  }
  up_->setArrowType(Qt::UpArrow);
  down_->setArrowType(Qt::DownArrow);
  connect(up_, &QToolButton::clicked, this, [this] { step(+1); });
  connect(down_, &QToolButton::clicked, this, [this] { step(-1); });
  setFocusPolicy(Qt::NoFocus);
}

void UpDownControl::resizeEvent(QResizeEvent*) {
  int half = height() / 2;
  up_->setGeometry(0, 0, width(), half);
  down_->setGeometry(0, half, width(), height() - half);
}

void UpDownControl::setBuddy(QLineEdit* buddy) {
  if (buddy_) buddy_->removeEventFilter(this);
  buddy_ = buddy;
  if (buddy_) buddy_->installEventFilter(this);
}

void UpDownControl::setRange(unsigned minimum, unsigned maximum) {
  minimum_ = minimum;
  maximum_ = maximum;
}

void UpDownControl::setPosition(unsigned position) {
  position_ = position < minimum_ ? minimum_ : position > maximum_ ? maximum_ : position;
}

void UpDownControl::step(int direction) { stepBy(direction > 0 ? 1 : -1); }

void UpDownControl::stepBy(int steps) {
  if (steps == 0) return;
  // Start from what the box shows when that is a number in range, as the arrows then continue
  // from a typed value.
  if (buddy_) {
    bool ok = false;
    unsigned shown = buddy_->text().trimmed().toUInt(&ok);
    if (ok && shown >= minimum_ && shown <= maximum_) position_ = shown;
  }
  // As in any spin box that wraps: a long step stops at the end of the range, and the step
  // after that goes round to the other end.
  const long long target = static_cast<long long>(position_) + steps;
  if (target > static_cast<long long>(maximum_))
    position_ = position_ == maximum_ ? minimum_ : maximum_;
  else if (target < static_cast<long long>(minimum_))
    position_ = position_ == minimum_ ? maximum_ : minimum_;
  else
    position_ = static_cast<unsigned>(target);
  if (buddy_) buddy_->setText(QString::number(position_));
}

void UpDownControl::wheel(QWheelEvent* event) {
  // Fine-grained wheels send fractions of a notch; they add up to whole steps.
  wheelRemainder_ += event->angleDelta().y();
  const int steps = wheelRemainder_ / QWheelEvent::DefaultDeltasPerStep;
  wheelRemainder_ -= steps * QWheelEvent::DefaultDeltasPerStep;
  stepBy(steps);
  event->accept();
}

void UpDownControl::wheelEvent(QWheelEvent* event) { wheel(event); }

bool UpDownControl::eventFilter(QObject* watched, QEvent* event) {
  if (watched == buddy_ && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    int steps = 0;
    switch (key->key()) {
      case Qt::Key_Up:
        steps = 1;
        break;
      case Qt::Key_Down:
        steps = -1;
        break;
      case Qt::Key_PageUp:
        steps = kPageStep;
        break;
      case Qt::Key_PageDown:
        steps = -kPageStep;
        break;
      default:
        break;
    }
    if (steps != 0) {
      stepBy(steps);
      return true;
    }
  }
  if (watched == buddy_ && event->type() == QEvent::Wheel) {
    wheel(static_cast<QWheelEvent*>(event));
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace quillon
