#pragma once

#include <QFont>

namespace quillon {

/// The dialogs' font: a sans serif whose height matches the dialog-unit factors (an 8-point face
/// at 96 dots per inch is 11 pixels).
[[nodiscard]] inline QFont uiFont() {
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(11);
  return font;
}

}  // namespace quillon
