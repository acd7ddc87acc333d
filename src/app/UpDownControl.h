#pragma once

#include <QWidget>

class QLineEdit;
class QToolButton;

namespace quillon {

/// The arrows beside a number box. They step the number in the box by one, wrapping from the
/// top of the range to the bottom and back, and write it as plain digits. Up and Down keys and
/// the mouse wheel step too, Page Up and Page Down by ten. Typed text is left alone until an arrow is used:
/// it is checked only when the dialog reads the box.
class UpDownControl : public QWidget {
  Q_OBJECT

 public:
  explicit UpDownControl(QWidget* parent = nullptr);

  void setBuddy(QLineEdit* buddy);
  void setRange(unsigned minimum, unsigned maximum);
  void setPosition(unsigned position);
  [[nodiscard]] unsigned position() const { return position_; }
  [[nodiscard]] unsigned minimum() const { return minimum_; }
  [[nodiscard]] unsigned maximum() const { return maximum_; }
  /// One arrow click: +1 up, -1 down.
  void step(int direction);
  /// `steps` at once (negative for down); a step past an end stops there first, then wraps.
  void stepBy(int steps);
  static constexpr int kPageStep = 10;

  [[nodiscard]] QToolButton* upButton() const { return up_; }
  [[nodiscard]] QToolButton* downButton() const { return down_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  void wheel(QWheelEvent* event);

  QLineEdit* buddy_ = nullptr;
  QToolButton* up_;
  QToolButton* down_;
  unsigned minimum_ = 0, maximum_ = 100, position_ = 0;
  int wheelRemainder_ = 0;
};

}  // namespace quillon
