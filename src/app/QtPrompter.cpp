/*
 * Answers the Prompter interface with Qt's own dialogs: file choices through QFileDialog, messages
 * and questions through QMessageBox. Each file picker builds its dialog on the stack, lets prepare
 * set the modes and filters, points it at the initial path and then blocks until the person
 * answers. The boxes pass through runBox, which settles their place before they are shown. Nothing
 * is kept between calls.
 */
#include <QFileDialog>
#include <QGuiApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>

#include "app/Prompter.h"

namespace quillon {

// The input holds pairs of description and patterns. "Sound (*.wav;*.mp3)|*.wav;*.mp3||" splits
// into four parts, the last two empty, and gives the single filter "Sound (*.wav *.mp3)".
QStringList qtNameFilters(const QString& filter) {
  QStringList parts = filter.split('|');
  QStringList filters;
  // Asking for i + 1 as well means a last description without patterns is dropped instead of read
  // past the end.
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    if (parts[i].isEmpty()) break;  // the "||" that ends the list
    QString description = parts[i];
    // The description repeats its patterns in Windows form; Qt reads the patterns from the
    // parentheses, so they are given there in its own form.
    description.remove(QRegularExpression(QStringLiteral("\\s*\\([^)]*\\)\\s*$")));
    QString patterns = parts[i + 1];
    patterns.replace(';', ' ');
    // As a wildcard *.* asks for a dot in the name, while * also takes files without an extension.
    patterns.replace(QStringLiteral("*.*"), QStringLiteral("*"));
    // The two-argument arg fills both places in one pass, so a "%2" inside a description is not
    // taken for a placeholder.
    filters << QStringLiteral("%1 (%2)").arg(description, patterns);
  }
  return filters;
}

namespace {

QMessageBox::Icon qtIcon(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::None:
      break;
    case MessageIcon::Information:
      return QMessageBox::Information;
    case MessageIcon::Warning:
      return QMessageBox::Warning;
    case MessageIcon::Error:
      return QMessageBox::Critical;
  }
  return QMessageBox::NoIcon;
}

/// A box is placed over its parent; a parent that was never shown (the command-line run) stands
/// in a corner of the screen, so the box is centred on the screen instead.
QWidget* placeOver(QWidget* parent) { return parent && parent->isVisible() ? parent : nullptr; }

int runBox(QMessageBox& box, QWidget* parent) {
  if (!placeOver(parent)) {
    // The size has to be settled before the centring, which subtracts the box's own centre. On a
    // 1920 by 1080 area the centre is (959, 539) and that of a 300 by 120 box is (149, 59), so the
    // corner goes to (810, 480).
    box.adjustSize();
    if (QScreen* screen = QGuiApplication::primaryScreen())
      box.move(screen->availableGeometry().center() - box.rect().center());
  }
  return box.exec();
}

/// The options' default suffix and filters (the first one selected), in the given modes.
void prepare(QFileDialog& dialog, const FileDialogOptions& options, QFileDialog::AcceptMode accept,
             QFileDialog::FileMode files) {
  dialog.setAcceptMode(accept);
  dialog.setFileMode(files);
  dialog.setDefaultSuffix(options.defaultSuffix);
  QStringList filters = qtNameFilters(options.filter);
  // Without filters the dialog keeps its own default, and front() below must not be called on an
  // empty list.
  if (filters.isEmpty()) return;
  dialog.setNameFilters(filters);
  dialog.selectNameFilter(filters.front());
}

/// The file the person chose; empty when the dialog was cancelled.
QString chosenFile(QFileDialog& dialog) {
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().front();
}

class QtPrompter final : public Prompter {
 public:
  QString openFileName(QWidget* parent, const FileDialogOptions& options) override {
    QFileDialog dialog(parent, options.title);
    prepare(dialog, options, QFileDialog::AcceptOpen, QFileDialog::ExistingFile);
    // A folder only sets where the dialog opens, while a file is also selected in it. An empty
    // path takes neither branch.
    if (QFileInfo(options.initialPath).isDir())
      dialog.setDirectory(options.initialPath);
    else if (!options.initialPath.isEmpty())
      dialog.selectFile(options.initialPath);
    return chosenFile(dialog);
  }

  QStringList openFileNames(QWidget* parent, const FileDialogOptions& options) override {
    QFileDialog dialog(parent, options.title);
    prepare(dialog, options, QFileDialog::AcceptOpen, QFileDialog::ExistingFiles);
    if (QFileInfo(options.initialPath).isDir()) dialog.setDirectory(options.initialPath);
    if (dialog.exec() != QDialog::Accepted) return {};
    return dialog.selectedFiles();
  }

  QString saveFileName(QWidget* parent, const FileDialogOptions& options) override {
    QFileDialog dialog(parent, options.title);
    prepare(dialog, options, QFileDialog::AcceptSave, QFileDialog::AnyFile);
    // The file to save need not exist yet, so its path is handed over as the proposed name without
    // a look at the disk.
    if (!options.initialPath.isEmpty()) dialog.selectFile(options.initialPath);
    return chosenFile(dialog);
  }

  void message(QWidget* parent, const QString& text, const QString& caption, MessageIcon icon,
               const QString& detail) override {
    QMessageBox box(qtIcon(icon), title(caption), text, QMessageBox::Ok, placeOver(parent));
    if (!detail.isEmpty()) box.setInformativeText(detail);
    runBox(box, parent);
  }

  bool question(QWidget* parent, const QString& text, const QString& caption, MessageIcon icon,
                const QString& yesText, const QString& noText) override {
    // The box starts without buttons, so that the two added below are the only ones.
    QMessageBox box(qtIcon(icon), title(caption), text, QMessageBox::NoButton, placeOver(parent));
    QAbstractButton* yes =
        yesText.isEmpty() ? box.addButton(QMessageBox::Yes) : box.addButton(yesText, QMessageBox::AcceptRole);
    QPushButton* no =
        noText.isEmpty() ? box.addButton(QMessageBox::No) : box.addButton(noText, QMessageBox::RejectRole);
    // No is both the default and the escape button, so a stray Enter or Escape answers no.
    box.setDefaultButton(no);
    box.setEscapeButton(no);
    runBox(box, parent);
    // Buttons with their own text have no standard code for exec to return, so the clicked button
    // itself is compared; anything but yes counts as no.
    return box.clickedButton() == yes;
  }

 private:
  static QString title(const QString& caption) {
    return caption.isEmpty() ? QStringLiteral("Quillon") : caption;
  }
};

}  // namespace

std::unique_ptr<Prompter> makeQtPrompter() { return std::make_unique<QtPrompter>(); }

}  // namespace quillon
