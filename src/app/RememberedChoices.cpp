/*
 * Stores the last frame rate, quality and sound choice through QSettings and reads them back in a
 * later run. Each function opens the store for itself, and the writing and reading sides meet only
 * in the keys below. What is read is checked or reduced to 0 or 1 before a caller sees it, because
 * the store can hold anything.
 */
#include "app/RememberedChoices.h"

#include "convert/ConversionSettings.h"

namespace quillon {
namespace {

// Changing one of these keys loses what people have stored under the old one.
const QString kFrameRateKey = QStringLiteral("dialog/frameRate");
const QString kQualityKey = QStringLiteral("dialog/quality");
const QString kEncodeAudioKey = QStringLiteral("sound/encodeAudio");
const QString kAudioSourceKey = QStringLiteral("sound/source");
const QString kAudioFileKey = QStringLiteral("sound/file");
const QString kKeepInStepKey = QStringLiteral("sound/keepInStep");

/// A stored number, when it is one and lies in minimum..maximum: a store edited by hand or
/// left by another version must not put the boxes out of their range.
std::optional<unsigned> storedNumber(const QSettings& store, const QString& key, unsigned minimum,
                                     unsigned maximum) {
  bool ok = false;
  // A missing key reads as an empty string, which fails the conversion just as text or a negative
  // number does.
  const unsigned value = store.value(key).toString().toUInt(&ok);
  if (!ok || value < minimum || value > maximum) return std::nullopt;
  return value;
}

}  // namespace

// QSettings cannot be copied; returning the temporary directly builds it in the caller's own
// object.
QSettings preferenceStore() { return QSettings(QStringLiteral("Quillon"), QStringLiteral("Quillon")); }

void rememberNumbers(unsigned frameRate, unsigned quality) {
  QSettings store = preferenceStore();
  store.setValue(kFrameRateKey, frameRate);
  store.setValue(kQualityKey, quality);
}

RememberedNumbers recallNumbers() {
  const QSettings store = preferenceStore();
  // The two numbers are checked separately, so a bad quality does not cost a good frame rate.
  return {storedNumber(store, kFrameRateKey, ConversionSettings::kMinFrameRate,
                       ConversionSettings::kMaxFrameRate),
          storedNumber(store, kQualityKey, ConversionSettings::kMinQuality, ConversionSettings::kMaxQuality)};
}

void rememberSoundChoice(const SoundChoice& choice) {
  QSettings store = preferenceStore();
  store.setValue(kEncodeAudioKey, choice.encodeAudio);
  store.setValue(kAudioSourceKey, choice.audioSource);
  store.setValue(kAudioFileKey, choice.externalAudioPath);
  store.setValue(kKeepInStepKey, choice.keepInStep);
}

std::optional<SoundChoice> recallSoundChoice() {
  const QSettings store = preferenceStore();
  // This key stands for the whole choice: without it nothing counts as stored, while other missing
  // keys just read as 0 or an empty path.
  if (!store.contains(kEncodeAudioKey)) return std::nullopt;
  SoundChoice choice;
  choice.encodeAudio = store.value(kEncodeAudioKey).toInt() ? 1 : 0;
  choice.audioSource = store.value(kAudioSourceKey).toInt() == 1 ? 1 : 0;
  choice.externalAudioPath = store.value(kAudioFileKey).toString();
  choice.keepInStep = store.value(kKeepInStepKey).toInt() ? 1 : 0;
  return choice;
}

}  // namespace quillon
