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
  QString initialPath;
};

/// The message boxes and file dialogs of the program. Every dialog asks through this, so tests
/// can answer them.
class Prompter {
 public:
  virtual ~Prompter() = default;
  /// An existing file chosen by the person, or empty when they cancelled.
  virtual QString openFileName(QWidget* parent, const FileDialogOptions& options) = 0;
  /// The name to save under, or empty when they cancelled; replacing an existing file has been
  /// confirmed.
  virtual QString saveFileName(QWidget* parent, const FileDialogOptions& options) = 0;
  /// A message box with one OK button; returns when it was dismissed.
  virtual void message(QWidget* parent, const QString& text, const QString& caption, MessageIcon icon) = 0;
};

/// The real dialogs (QFileDialog, QMessageBox).
[[nodiscard]] std::unique_ptr<Prompter> makeQtPrompter();

/// "Images (*.bmp;*.jpg)|*.bmp;*.jpg|All Files (*.*)|*.*||" → {"Images (*.bmp *.jpg)", "All Files (*)"}.
[[nodiscard]] QStringList qtNameFilters(const QString& filter);

}  // namespace quillon
