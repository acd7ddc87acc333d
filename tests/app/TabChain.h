#pragma once

#include <QWidget>
#include <vector>

namespace quillon::test {

/// The widgets Tab can reach in `dialog`, in the order it reaches them from `first`: its focus
/// chain walked once around, passing over what takes no focus from the keyboard.
inline std::vector<QWidget*> tabStops(const QWidget& dialog, QWidget* first) {
  std::vector<QWidget*> stops;
  QWidget* w = first;
  do {
    if (w != &dialog && (w->focusPolicy() & Qt::TabFocus)) stops.push_back(w);
    w = w->nextInFocusChain();
  } while (w && w != first);
  return stops;
}

}  // namespace quillon::test
