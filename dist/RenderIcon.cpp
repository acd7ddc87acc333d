// Writes the program's icon as PNG files into a hicolor theme tree: DIR/SIZExSIZE/apps/ID.png.
#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QPixmap>
#include <cstdio>

#include "app/Artwork.h"

// Asks the application icon for its available sizes and saves one PNG for each, stopping with
// status 1 at the first that cannot be written. The QApplication comes first because Qt needs it
// before any pixmap is made.
int main(int argc, char** argv) {
  QApplication application(argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: render-icon DIR ID\n");
    return 2;
  }
  const QString dir = QString::fromLocal8Bit(argv[1]), id = QString::fromLocal8Bit(argv[2]);
  const QIcon icon = quillon::applicationIcon();
  for (const QSize& size : icon.availableSizes()) {
    const QString folder = QStringLiteral("%1/%2x%3/apps").arg(dir).arg(size.width()).arg(size.height());
    // mkpath creates missing parent folders and also succeeds when the folder already exists.
    if (!QDir().mkpath(folder) ||
        !icon.pixmap(size).save(folder + QLatin1Char('/') + id + QStringLiteral(".png"))) {
      std::fprintf(stderr, "render-icon: cannot write %s\n", qPrintable(folder));
      return 1;
    }
  }
  return 0;
}
