#include "app/EncoderPreference.h"

#include "app/RememberedChoices.h"

namespace quillon {
namespace {

const QString kSmallerFilesKey = QStringLiteral("encoder/smallerFiles");

}  // namespace

bool smallerFilesPreferred() { return preferenceStore().value(kSmallerFilesKey, false).toBool(); }

void preferSmallerFiles(bool on) { preferenceStore().setValue(kSmallerFilesKey, on); }

}  // namespace quillon
