/*
 * Keeps one flag in QSettings through a temporary store object in each call, whose destructor
 * writes a changed value back.
 */
#include "app/EncoderPreference.h"

#include <QSettings>

namespace quillon {
namespace {

const QString kSmallerFilesKey = QStringLiteral("encoder/smallerFiles");

QSettings store() { return QSettings(QStringLiteral("Quillon"), QStringLiteral("Quillon")); }

}  // namespace

bool smallerFilesPreferred() { return store().value(kSmallerFilesKey, false).toBool(); }

void preferSmallerFiles(bool on) { store().setValue(kSmallerFilesKey, on); }

}  // namespace quillon
