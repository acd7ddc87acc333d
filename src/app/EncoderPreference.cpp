#include "app/EncoderPreference.h"

#include "app/RememberedChoices.h"

namespace quillon {
namespace {

const QString kSmallerFilesKey = QStringLiteral("encoder/smallerFiles");
const QString kVideoStreamKey = QStringLiteral("encoder/videoStream");

}  // namespace

bool smallerFilesPreferred() { return preferenceStore().value(kSmallerFilesKey, false).toBool(); }

void preferSmallerFiles(bool on) { preferenceStore().setValue(kSmallerFilesKey, on); }

bool videoStreamPreferred() { return preferenceStore().value(kVideoStreamKey, false).toBool(); }

void preferVideoStream(bool on) { preferenceStore().setValue(kVideoStreamKey, on); }

}  // namespace quillon
