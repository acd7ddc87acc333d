#pragma once

namespace quillon {

/// The dialogs' control ids, by which tests and the enable-state rules name them.
enum ControlId : int {
  kIdGenerate = 1,  // the main dialog's OK command; OK in the small dialogs
  kIdCancel = 2,    // Exit in the main dialog, Cancel in the Sound Track dialog
  kIdView = 3,
  kIdBrowse = 4,
  kIdSoundtrack = 5,
  kIdSaveAs = 6,
  kIdPreview = 1000,
  kIdPathEdit = 1001,
  kIdFrameRateEdit = 1002,
  kIdFrameRateSpin = 1003,
  kIdQualityEdit = 1004,
  kIdQualitySpin = 1005,
  kIdProgress = 1006,
  kIdEncodeAudio = 1007,
  kIdInternalAudio = 1008,
  kIdExternalAudio = 1009,
  kIdAudioPathEdit = 1010,
  kIdChooseAudio = 1011,
  kIdSoundSync = 1012,
};

/// System-menu commands in this range open the About box.
inline constexpr int kIdAboutFirst = 16;
inline constexpr int kIdAboutLast = 31;

}  // namespace quillon
