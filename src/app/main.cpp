#include <QApplication>
#include <QStyleFactory>

#include "app/Artwork.h"
#include "app/ConverterApp.h"
#include "app/Prompter.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Quillon"));
  // The compositor finds the icon and the name through the desktop entry of this name.
  QApplication::setApplicationVersion(QStringLiteral(QUILLON_VERSION));
  QGuiApplication::setDesktopFileName(QStringLiteral("org.quillon.Quillon"));
  // One look on every desktop, so that the artwork and the controls match.
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  QApplication::setWindowIcon(quillon::applicationIcon());
  QStringList arguments = QApplication::arguments();
  arguments.removeFirst();
  auto prompter = quillon::makeQtPrompter();
  quillon::ConverterApp app;
  app.initInstance(*prompter, arguments);
  return app.exitStatus();
}
