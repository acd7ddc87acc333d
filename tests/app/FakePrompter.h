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
  };

  /// Answers for the next file dialogs, in order; an empty string cancels.
  std::deque<QString> fileAnswers;
  std::vector<FileDialogOptions> fileDialogs;
  std::vector<Message> messages;

  QString openFileName(QWidget*, const FileDialogOptions& options) override { return answer(options); }
  QString saveFileName(QWidget*, const FileDialogOptions& options) override { return answer(options); }
  void message(QWidget*, const QString& text, const QString& caption, MessageIcon icon) override {
    messages.push_back({text, caption, icon});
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
