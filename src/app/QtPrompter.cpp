#include <QFileDialog>
#include <QMessageBox>
#include <QRegularExpression>

#include "app/Prompter.h"

namespace quillon {

QStringList qtNameFilters(const QString& filter) {
  QStringList parts = filter.split('|');
  QStringList filters;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    if (parts[i].isEmpty()) break;  // the "||" that ends the list
    QString description = parts[i];
    // The description repeats its patterns in Windows form; Qt reads the patterns from the
    // parentheses, so they are given there in its own form.
    description.remove(QRegularExpression(QStringLiteral("\\s*\\([^)]*\\)\\s*$")));
    QString patterns = parts[i + 1];
    patterns.replace(';', ' ');
    patterns.replace(QStringLiteral("*.*"), QStringLiteral("*"));
    filters << QStringLiteral("%1 (%2)").arg(description, patterns);
  }
  return filters;
}

namespace {

class QtPrompter final : public Prompter {
 public:
  QString openFileName(QWidget* parent, const FileDialogOptions& options) override {
    QFileDialog dialog(parent, options.title);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(options.defaultSuffix);
    QStringList filters = qtNameFilters(options.filter);
    if (!filters.isEmpty()) {
      dialog.setNameFilters(filters);
      dialog.selectNameFilter(filters.front());
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().front();
  }

  QString saveFileName(QWidget* parent, const FileDialogOptions& options) override {
    QFileDialog dialog(parent, options.title);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(options.defaultSuffix);
    if (!options.initialPath.isEmpty()) dialog.selectFile(options.initialPath);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().front();
  }

  void message(QWidget* parent, const QString& text, const QString& caption, MessageIcon icon) override {
    QMessageBox::Icon qtIcon = QMessageBox::NoIcon;
    switch (icon) {
      case MessageIcon::None:
        break;
      case MessageIcon::Information:
        qtIcon = QMessageBox::Information;
        break;
      case MessageIcon::Warning:
        qtIcon = QMessageBox::Warning;
        break;
      case MessageIcon::Error:
        qtIcon = QMessageBox::Critical;
        break;
    }
    QMessageBox box(qtIcon, caption.isEmpty() ? QStringLiteral("Quillon") : caption, text, QMessageBox::Ok,
                    parent);
    box.exec();
  }
};

}  // namespace

std::unique_ptr<Prompter> makeQtPrompter() { return std::make_unique<QtPrompter>(); }

}  // namespace quillon
