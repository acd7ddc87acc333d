#pragma once

#include "app/DialogUnits.h"

/// Where the main dialog's controls sit, in dialog units. The background picture is drawn from
/// the same numbers, so its labels and faces follow the controls.
namespace quillon::layout {

inline constexpr int kDialogWidthPx = 437;
inline constexpr int kDialogHeightPx = 388;
inline constexpr DluBox kDialog{0, 0, 291, 239};

inline constexpr DluBox kPathEdit{10, 18, 211, 18};
inline constexpr DluBox kBrowseButton{230, 19, 54, 15};
inline constexpr DluBox kFrameRateEdit{85, 45, 26, 12};
inline constexpr DluBox kQualityEdit{173, 45, 26, 12};
inline constexpr DluBox kSoundtrackButton{230, 45, 54, 14};
inline constexpr DluBox kGenerateButton{230, 86, 54, 14};
inline constexpr DluBox kViewButton{230, 131, 54, 14};
inline constexpr DluBox kPreview{18, 73, 196, 153};
// The arrows keep their 11-unit width and stand against the right edge of their box, as tall as
// it. (Sharing the box's own width, as the template's position suggests, leaves too little room
// for three digits in the fonts found here.)
inline constexpr DluBox kFrameRateSpin{111, 45, 11, 12};
inline constexpr DluBox kQualitySpin{199, 45, 11, 12};
inline constexpr DluBox kProgress{229, 104, 55, 15};
inline constexpr DluBox kSaveAsButton{230, 150, 54, 14};
inline constexpr DluBox kExitButton{238, 216, 39, 14};

}  // namespace quillon::layout
