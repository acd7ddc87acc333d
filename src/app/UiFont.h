#pragma once

#include <QFont>

namespace quillon {

/// The dialogs' font: a sans serif of the width and height the dialog-unit factors were made for
/// (an 8-point face at 96 dots per inch is 11 pixels tall).
[[nodiscard]] inline QFont uiFont() {
  QFont font(QStringLiteral("Nimbus Sans"));
  font.setPixelSize(11);
  return font;
}

}  // namespace quillon
