#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>

namespace quillon {

/// The main dialog's background picture, 437 × 388 pixels: labels for the file, frame-rate and
/// quality boxes, faces behind the buttons, the dark area behind the preview and the logo, all
/// placed from the dialog's own layout.
[[nodiscard]] QPixmap dialogBackground();

/// The artwork's accent, the quill's amber: bright against both the dark background and the
/// light controls, so the focus is drawn in it.
[[nodiscard]] QColor accentColour();

/// The program's icon, drawn at the usual sizes.
[[nodiscard]] QIcon applicationIcon();

}  // namespace quillon
