// Takes the two screenshots of docs/: the main dialog after a conversion with the preview
// playing, and the Sound Track dialog. Run by scripts/screenshots.sh under Xvfb.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

#include "FakePrompter.h"
#include "app/Artwork.h"
#include "app/ControlIds.h"
#include "app/MainDialog.h"
#include "app/SoundTrackDialog.h"
#include "convert/Generate.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s PICTURE OUTPUT_DIR\n", argv[0]);
    return 2;
  }
  QApplication application(argc, argv);
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  QApplication::setWindowIcon(quillon::applicationIcon());
  const QString outputDir = QDir(QString::fromLocal8Bit(argv[2])).absolutePath();
  QTemporaryDir work(QDir::tempPath() + QStringLiteral("/quillon-XXXXXX"));
  const QString input = work.filePath(QStringLiteral("sample.bmp"));
  if (!QFile::copy(QString::fromLocal8Bit(argv[1]), input)) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  QDir::setCurrent(work.path());

  quillon::test::FakePrompter prompter;
  prompter.fileAnswers.push_back(input);
  quillon::MainDialog dialog(prompter, {}, [](quillon::ConversionSettings& s, quillon::UserInterface& ui) {
    return quillon::generate(s, ui);
  });
  dialog.onInitDialog();
  dialog.show();
  dialog.button(quillon::kIdBrowse)->click();
  dialog.button(quillon::kIdGenerate)->click();
  dialog.button(quillon::kIdView)->click();
  bool ok = true;
  quillon::SoundTrackDialog sound(prompter, &dialog);
  QTimer::singleShot(800, [&] {
    ok &= dialog.grab().save(outputDir + QStringLiteral("/main-dialog.png"));
    sound.show();
    QTimer::singleShot(300, [&] {
      ok &= sound.grab().save(outputDir + QStringLiteral("/soundtrack-dialog.png"));
      application.quit();
    });
  });
  application.exec();
  if (!ok) std::fprintf(stderr, "could not save the screenshots in %s\n", argv[2]);
  return ok ? 0 : 1;
}
