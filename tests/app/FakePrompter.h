#pragma once

#include <QString>
#include <deque>
#include <vector>

#include "app/Prompter.h"

namespace quillon::test {

/// Answers the program's dialogs from a script and remembers what was asked.
class FakePrompter final : public Prompter {
 public:
  struct Message {
    QString text, caption;
    MessageIcon icon;
    QString detail;
  };

  /// Answers for the next file dialogs, in order; an empty string cancels.
  std::deque<QString> fileAnswers;
  std::vector<FileDialogOptions> fileDialogs;
  std::vector<Message> messages;
  /// Answers for the next questions, in order; when none is left the answer is the second one.
  std::deque<bool> questionAnswers;
  std::vector<Message> questions;

  QString openFileName(QWidget*, const FileDialogOptions& options) override { return answer(options); }
  /// Several files are one answer, their paths separated by newlines.
  QStringList openFileNames(QWidget*, const FileDialogOptions& options) override {
    const QString a = answer(options);
    return a.isEmpty() ? QStringList() : a.split('\n');
  }
  QString saveFileName(QWidget*, const FileDialogOptions& options) override { return answer(options); }
  void message(QWidget*, const QString& text, const QString& caption, MessageIcon icon,
               const QString& detail) override {
    messages.push_back({text, caption, icon, detail});
  }
  bool question(QWidget*, const QString& text, const QString& caption, MessageIcon icon, const QString&,
                const QString&) override {
    questions.push_back({text, caption, icon, {}});
    if (questionAnswers.empty()) return false;
    bool a = questionAnswers.front();
    questionAnswers.pop_front();
    return a;
  }

 private:
  QString answer(const FileDialogOptions& options) {
    fileDialogs.push_back(options);
    if (fileAnswers.empty()) return {};
    QString a = fileAnswers.front();
    fileAnswers.pop_front();
    return a;
  }
};

}  // namespace quillon::test
