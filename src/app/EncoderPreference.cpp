/*
 * Keeps three on/off choices in the preference store, where each getter and setter pair meets only
 * through the key they share.
 */
#include "app/EncoderPreference.h"

#include "app/RememberedChoices.h"

namespace quillon {
namespace {

// Renaming a key orphans the value saved under the old one, so that choice reads as false again.
const QString kSmallerFilesKey = QStringLiteral("encoder/smallerFiles");
const QString kVideoStreamKey = QStringLiteral("encoder/videoStream");
const QString kPageKey = QStringLiteral("output/page");

}  // namespace

bool smallerFilesPreferred() { return preferenceStore().value(kSmallerFilesKey, false).toBool(); }

void preferSmallerFiles(bool on) { preferenceStore().setValue(kSmallerFilesKey, on); }

bool videoStreamPreferred() { return preferenceStore().value(kVideoStreamKey, false).toBool(); }

void preferVideoStream(bool on) { preferenceStore().setValue(kVideoStreamKey, on); }

bool pagePreferred() { return preferenceStore().value(kPageKey, false).toBool(); }

void preferPage(bool on) { preferenceStore().setValue(kPageKey, on); }

}  // namespace quillon
