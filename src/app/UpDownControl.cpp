#include "app/UpDownControl.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>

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

void UpDownControl::step(int direction) {
  // Start from what the box shows when that is a number in range, as the arrows then continue
  // from a typed value.
  if (buddy_) {
    bool ok = false;
    unsigned shown = buddy_->text().trimmed().toUInt(&ok);
    if (ok && shown >= minimum_ && shown <= maximum_) position_ = shown;
  }
  if (direction > 0)
    position_ = position_ >= maximum_ ? minimum_ : position_ + 1;
  else
    position_ = position_ <= minimum_ ? maximum_ : position_ - 1;
  if (buddy_) buddy_->setText(QString::number(position_));
}

bool UpDownControl::eventFilter(QObject* watched, QEvent* event) {
  if (watched == buddy_ && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) {
      step(key->key() == Qt::Key_Up ? +1 : -1);
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace quillon
