#pragma once

#include <initializer_list>

#include <QWidget>

namespace quillon {

/// Tab moves through `widgets` in the order given, and back-tab the other way.
inline void setTabChain(std::initializer_list<QWidget*> widgets) {
  QWidget* previous = nullptr;
  for (QWidget* widget : widgets) {
    if (previous) QWidget::setTabOrder(previous, widget);
    previous = widget;
  }
}

}  // namespace quillon
