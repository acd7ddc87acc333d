#pragma once

#include <QSettings>
#include <QString>
#include <optional>

namespace quillon {

/// Where the desktop program keeps what it remembers between runs.
[[nodiscard]] QSettings preferenceStore();

/// The Sound Track dialog's answer as the person confirmed it.
struct SoundChoice {
  int encodeAudio = 1;
  int audioSource = 0;  // 0 the clip's own track, 1 the external file
  QString externalAudioPath;
  int keepInStep = 0;
};

/// The frame rate and quality of the last Generate, each only when it is in range.
struct RememberedNumbers {
  std::optional<unsigned> frameRate, quality;
};

void rememberNumbers(unsigned frameRate, unsigned quality);
[[nodiscard]] RememberedNumbers recallNumbers();
void rememberSoundChoice(const SoundChoice& choice);
/// Nothing until the person first confirms the Sound Track dialog.
[[nodiscard]] std::optional<SoundChoice> recallSoundChoice();

}  // namespace quillon
