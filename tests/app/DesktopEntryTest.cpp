#include <gtest/gtest.h>

#include <QFile>
#include <QMimeDatabase>
#include <QSet>
#include <QStringList>
#include <QTextStream>

#include "support/ReadEndings.h"

namespace quillon {
namespace {

QStringList desktopEntryMimeTypes() {
  QFile file(QStringLiteral(QUILLON_TEST_DATA_DIR "/../../dist/org.quillon.Quillon.desktop"));
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
  QTextStream in(&file);
  for (QString line = in.readLine(); !line.isNull(); line = in.readLine()) {
    if (line.startsWith(QStringLiteral("MimeType=")))
      return line.mid(9).split(QLatin1Char(';'), Qt::SkipEmptyParts);
  }
  return {};
}

// File managers offer the program for the types its entry lists: each ending it reads is offered
// where the MIME database knows a type for it, and the entry lists no type the program cannot read.
TEST(DesktopEntry, ListsTheMimeTypeOfEveryEndingTheProgramReads) {
  const QStringList listed = desktopEntryMimeTypes();
  ASSERT_FALSE(listed.isEmpty());
  QMimeDatabase database;
  QSet<QString> readable;
  for (std::string_view ending : test::everyEndingRead()) {
    const QString name = QStringLiteral("x.") + QString::fromLatin1(ending.data(), qsizetype(ending.size()));
    const QList<QMimeType> types = database.mimeTypesForFileName(name);
    bool offered = types.isEmpty();  // a raw stream no type names
    for (const QMimeType& type : types) {
      QStringList names = type.aliases();
      names.prepend(type.name());
      for (const QString& n : names) {
        readable.insert(n);
        offered = offered || listed.contains(n);
      }
    }
    EXPECT_TRUE(offered) << ending;
  }
  for (const QString& type : listed) EXPECT_TRUE(readable.contains(type)) << type.toStdString();
}

}  // namespace
}  // namespace quillon
