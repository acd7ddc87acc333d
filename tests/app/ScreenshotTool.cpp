// Takes the screenshots of docs/: the main dialog after a conversion with the preview playing,
// the Sound Track dialog, and the message of a failed conversion with its reason. Run by
// scripts/screenshots.sh under Xvfb.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <deque>
#include <memory>

#include "app/Prompter.h"
#include "app/Artwork.h"
#include "app/ControlIds.h"
#include "app/MainDialog.h"
#include "app/SoundTrackDialog.h"
#include "convert/Generate.h"

namespace {

/// Answers the file dialogs from a script, as the tests do, but shows the message boxes for real
/// so that they can be photographed.
class ScriptedPrompter final : public quillon::Prompter {
 public:
  std::deque<QString> fileAnswers;

  QString openFileName(QWidget*, const quillon::FileDialogOptions&) override { return next(); }
  QString saveFileName(QWidget*, const quillon::FileDialogOptions&) override { return next(); }
  void message(QWidget* parent, const QString& text, const QString& caption, quillon::MessageIcon icon,
               const QString& detail) override {
    real_->message(parent, text, caption, icon, detail);
  }
  bool question(QWidget* parent, const QString& text, const QString& caption, quillon::MessageIcon icon,
                const QString& yesText, const QString& noText) override {
    return real_->question(parent, text, caption, icon, yesText, noText);
  }

 private:
  QString next() {
    if (fileAnswers.empty()) return {};
    QString answer = fileAnswers.front();
    fileAnswers.pop_front();
    return answer;
  }
  std::unique_ptr<quillon::Prompter> real_ = quillon::makeQtPrompter();
};

}  // namespace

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
  // The folder Browse remembers goes to the work folder, not to the user's own settings.
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, work.path());

  // A clip cut short in its headers: the failure shown in the third screenshot.
  const QString broken = work.filePath(QStringLiteral("holiday.avi"));
  {
    QFile file(broken);
    if (!file.open(QIODevice::WriteOnly)) return 1;
    file.write("RIFF\x10\0\0\0AVI LIST");
  }

  ScriptedPrompter prompter;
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
      sound.hide();
      // The failure box is modal: it is photographed and closed from inside its own loop.
      QTimer::singleShot(500, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ok &= box && box->grab().save(outputDir + QStringLiteral("/failure-message.png"));
        if (box) box->accept();
      });
      prompter.fileAnswers.push_back(broken);
      dialog.button(quillon::kIdBrowse)->click();
      dialog.button(quillon::kIdGenerate)->click();
      application.quit();
    });
  });
  application.exec();
  if (!ok) std::fprintf(stderr, "could not save the screenshots in %s\n", argv[2]);
  return ok ? 0 : 1;
}
