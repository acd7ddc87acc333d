#pragma once

#include <string>
#include <utility>
#include <vector>

#include "convert/UserInterface.h"

namespace quillon::test {

/// Remembers what the pipeline showed, for tests to check.
class RecordingUserInterface final : public UserInterface {
 public:
  struct Message {
    std::string text, caption;
    MessageIcon icon;
  };
  void setProgress(int done, int total) override { progress.emplace_back(done, total); }
  void showMessage(const std::string& text, const std::string& caption, MessageIcon icon) override {
    messages.push_back({text, caption, icon});
  }
  void warn(const std::string& text) override { warnings.push_back(text); }

  std::vector<std::pair<int, int>> progress;
  std::vector<Message> messages;
  std::vector<std::string> warnings;
};

}  // namespace quillon::test
