#pragma once

#include <QString>
#include <QStringList>
#include <memory>

#include "convert/UserInterface.h"

class QWidget;

namespace quillon {

struct FileDialogOptions {
  QString title;
  /// Pairs of description and patterns separated by '|' and ended by "||", as the dialogs are
  /// described; qtNameFilters turns them into Qt's form. Empty for no filter.
  QString filter;
  QString defaultSuffix;
  /// A file to preselect, or a folder to open in; empty for the dialog's own choice.
  QString initialPath;
};

/// The message boxes and file dialogs of the program. Every dialog asks through this, so tests
/// can answer them.
class Prompter {
 public:
  virtual ~Prompter() = default;
  /// An existing file chosen by the person, or empty when they cancelled.
  virtual QString openFileName(QWidget* parent, const FileDialogOptions& options) = 0;
  /// Existing files chosen together, or none when they cancelled.
  virtual QStringList openFileNames(QWidget* parent, const FileDialogOptions& options) {
    const QString one = openFileName(parent, options);
    return one.isEmpty() ? QStringList() : QStringList{one};
  }
  /// The name to save under, or empty when they cancelled; replacing an existing file has been
  /// confirmed.
  virtual QString saveFileName(QWidget* parent, const FileDialogOptions& options) = 0;
  /// A message box with one OK button; returns when it was dismissed. `detail`, when given, is
  /// shown under the text as the reason.
  virtual void message(QWidget* parent, const QString& text, const QString& caption, MessageIcon icon,
                       const QString& detail = {}) = 0;
  /// A box with two answers; true for the first. Without button texts the answers are Yes and No.
  virtual bool question(QWidget* parent, const QString& text, const QString& caption, MessageIcon icon,
                        const QString& yesText = {}, const QString& noText = {}) = 0;
};

/// The file dialogs' filter for the movies the program writes.
inline const QString kSwfFilter = QStringLiteral("SWF Movies (*.swf)|*.swf|All Files (*.*)|*.*||");

/// The real dialogs (QFileDialog, QMessageBox).
[[nodiscard]] std::unique_ptr<Prompter> makeQtPrompter();

/// "Images (*.bmp;*.jpg)|*.bmp;*.jpg|All Files (*.*)|*.*||" → {"Images (*.bmp *.jpg)", "All Files (*)"}.
[[nodiscard]] QStringList qtNameFilters(const QString& filter);

}  // namespace quillon
